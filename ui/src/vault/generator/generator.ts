// Password generator: unbiased picks from the secure random source only.

export const CHARACTER_SETS = {
  uppercase: 'ABCDEFGHJKLMNPQRSTUVWXYZ',
  lowercase: 'abcdefghijkmnpqrstuvwxyz',
  numbers: '23456789',
  symbols: '!@#$%^&*-_=+?',
} as const;

export type CharacterSetKey = keyof typeof CHARACTER_SETS;

export const SET_ORDER: readonly CharacterSetKey[] = [
  'uppercase',
  'lowercase',
  'numbers',
  'symbols',
];

export interface GeneratorSettings {
  length: number;
  uppercase: boolean;
  lowercase: boolean;
  numbers: boolean;
  symbols: boolean;
}

export const DEFAULT_GENERATOR_SETTINGS: GeneratorSettings = {
  length: 20,
  uppercase: true,
  lowercase: true,
  numbers: true,
  symbols: true,
};

/** Fills the array with random bytes; tests inject a scripted source. */
export type RandomBytes = (target: Uint8Array) => void;

const secureRandomBytes: RandomBytes = (target) => {
  globalThis.crypto.getRandomValues(target);
};

/**
 * Draws bytes one at a time from a buffer refilled from the source, so a long password costs a
 * handful of calls into the random source rather than one per byte.
 */
class ByteStream {
  private buffer = new Uint8Array(64);
  private position = this.buffer.length;
  constructor(private readonly source: RandomBytes) {}

  next(): number {
    if (this.position >= this.buffer.length) {
      this.source(this.buffer);
      this.position = 0;
    }
    return this.buffer[this.position++]!;
  }
}

/** An index in 0..n-1 (n ≤ 256) without modulo bias: bytes at or above the limit are redrawn. */
function unbiasedIndex(bytes: ByteStream, n: number): number {
  const limit = 256 - (256 % n);
  let byte = bytes.next();
  while (byte >= limit) byte = bytes.next();
  return byte % n;
}

export function generatePassword(
  settings: Partial<GeneratorSettings> = {},
  random: RandomBytes = secureRandomBytes,
): string {
  const merged: GeneratorSettings = { ...DEFAULT_GENERATOR_SETTINGS, ...settings };
  const enabled = SET_ORDER.filter((key) => merged[key]);
  if (enabled.length === 0) {
    throw new Error('generatePassword: at least one character set must be enabled');
  }
  const length = Math.trunc(merged.length);
  if (!(length >= 1 && length <= 256)) {
    throw new Error('generatePassword: length must be between 1 and 256');
  }
  const bytes = new ByteStream(random);
  const pick = (alphabet: string) => alphabet[unbiasedIndex(bytes, alphabet.length)]!;

  const pool = enabled.map((key) => CHARACTER_SETS[key]).join('');
  const result = enabled.map((key) => pick(CHARACTER_SETS[key]));
  while (result.length < length) result.push(pick(pool));

  for (let t = result.length - 1; t >= 1; t--) {
    const r = unbiasedIndex(bytes, t + 1);
    [result[t], result[r]] = [result[r]!, result[t]!];
  }
  return result.slice(0, length).join('');
}
