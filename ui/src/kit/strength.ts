export type StrengthScore = 0 | 1 | 2 | 3 | 4;

export interface StrengthLabels {
  veryWeak: string;
  weak: string;
  fair: string;
  strong: string;
  veryStrong: string;
}

export interface StrengthEstimate {
  score: StrengthScore;
  label: string;
}

export const DEFAULT_STRENGTH_LABELS: StrengthLabels = {
  veryWeak: 'Very weak',
  weak: 'Weak',
  fair: 'Fair',
  strong: 'Strong',
  veryStrong: 'Very strong',
};

const LABEL_KEYS: readonly (keyof StrengthLabels)[] = [
  'veryWeak',
  'weak',
  'fair',
  'strong',
  'veryStrong',
];

// Passwords guessed first by any attacker, compared in lower case.
const COMMON_PASSWORDS = new Set([
  'password',
  'password1',
  '12345678',
  '123456789',
  'qwerty123',
  'letmein',
  'iloveyou',
  'dragon',
  'master',
  'monkey123',
  'football',
  'admin1234',
  'sunshine',
  'princess',
]);

// Keyboard and alphabet runs; a password containing one is weak however long it is.
const RUNS = ['abcdefgh', 'qwertyui', '01234567', '12345678', '23456789'];

function isOneCharacterRepeated(password: string): boolean {
  const characters = Array.from(password);
  return characters.length >= 2 && characters.every((c) => c === characters[0]);
}

function poolSize(password: string): number {
  let lower = false;
  let upper = false;
  let digit = false;
  let other = false;
  for (const c of password) {
    if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= '0' && c <= '9') digit = true;
    else other = true;
  }
  return (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (other ? 32 : 0);
}

function scoreOf(password: string): StrengthScore {
  if (password === '' || isOneCharacterRepeated(password)) return 0;
  const lowered = password.toLowerCase();
  if (COMMON_PASSWORDS.has(lowered) || RUNS.some((run) => lowered.includes(run))) return 0;
  // Length in UTF-16 code units: a character outside the Basic Multilingual Plane counts twice.
  const bits = password.length * Math.log2(Math.max(poolSize(password), 1));
  if (bits < 28) return 0;
  if (bits < 40) return 1;
  if (bits < 60) return 2;
  if (bits < 80) return 3;
  return 4;
}

/** A quick offline estimate of a password's strength: a score from 0 to 4 and its label. */
export function estimateStrength(
  password: string,
  labels: Partial<StrengthLabels> = {},
): StrengthEstimate {
  const score = scoreOf(password);
  const key = LABEL_KEYS[score] ?? 'veryWeak';
  return { score, label: labels[key] ?? DEFAULT_STRENGTH_LABELS[key] };
}
