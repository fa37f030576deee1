import { ApiError, kdfParams, login, logout, resendVerification } from '@/api';
import { deriveKeys } from '@/crypto';
import { BRAND_NAME } from '@/kit';
import type { Session } from '@/shell';

export const GENERIC_FAILURE = 'Something went wrong. Try again.';
export const UNSAFE_KDF_MESSAGE = `This account's sign-in settings are not safe to use. Contact your ${BRAND_NAME} administrator.`;
const DEFAULT_ITERATIONS = 600000;
const MAX_U32 = 0xffffffff;
// The service picks the iteration count. Too few make the authentication key it receives cheap to
// brute-force back into the master password; too many keep the app deriving for hours.
export const MIN_KDF_ITERATIONS = 100_000;
export const MAX_KDF_ITERATIONS = 10_000_000;

/** True for an iteration count this client is willing to derive with. */
export function isSafeIterationCount(count: number): boolean {
  return Number.isInteger(count) && count >= MIN_KDF_ITERATIONS && count <= MAX_KDF_ITERATIONS;
}

function requireSafeIterations(count: number): void {
  if (!isSafeIterationCount(count)) throw new ApiError(UNSAFE_KDF_MESSAGE, 0);
}

/** Hands a fresh session and key to the shell; rejects when the record cannot be stored. */
export type UnlockOperation = (session: Session, encKey: CryptoKey) => Promise<void>;

export type SignInOutcome =
  | { kind: 'unlocked' }
  /** The address is not verified yet: the token may only be used to resend the e-mail. */
  | { kind: 'verify'; token: string };

/** The line shown under a form after a failed attempt. */
export function failureMessage(error: unknown): string {
  return error instanceof ApiError ? error.message : GENERIC_FAILURE;
}

interface LoginAnswer {
  token: string;
  user: { email: string; salt: string; kdf_iterations: number; email_verified?: unknown };
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_U32;
}

/** A login answer that lacks what the session record needs is a failure, not a half session. */
function readLoginAnswer(answer: unknown): LoginAnswer {
  const a = answer as { token?: unknown; user?: Record<string, unknown> } | null | undefined;
  const user = a?.user;
  if (
    typeof a?.token !== 'string' ||
    typeof user !== 'object' ||
    user === null ||
    typeof user.email !== 'string' ||
    typeof user.salt !== 'string' ||
    !isCount(user.kdf_iterations)
  ) {
    throw new Error('The login answer is missing a field of the session record.');
  }
  return a as LoginAnswer;
}

function sessionFrom(answer: LoginAnswer): Session {
  return {
    token: answer.token,
    email: answer.user.email,
    salt: answer.user.salt,
    kdfIterations: answer.user.kdf_iterations,
  };
}

function readKdfParams(answer: unknown): { salt: string; iterations: number } {
  const a = answer as { salt?: unknown; kdf_iterations?: unknown } | null | undefined;
  if (typeof a?.salt !== 'string') throw new Error('The key-derivation answer has no salt.');
  if (a.kdf_iterations === undefined || a.kdf_iterations === null) {
    return { salt: a.salt, iterations: DEFAULT_ITERATIONS };
  }
  if (!isCount(a.kdf_iterations)) throw new Error('The key-derivation answer has a bad count.');
  return { salt: a.salt, iterations: a.kdf_iterations };
}

/**
 * Signs in: fetch the account's derivation parameters, derive the keys, log in with the
 * authentication key, and hand the session to the shell unless the address is unverified.
 */
export async function signIn(
  email: string,
  password: string,
  unlock: UnlockOperation,
): Promise<SignInOutcome> {
  const { salt, iterations } = readKdfParams(await kdfParams(email));
  requireSafeIterations(iterations);
  const { authKey, encKey } = await deriveKeys(password, salt, iterations);
  const raw = await login({ email, auth_key_hash: authKey });
  const user = (raw as { user?: { email_verified?: unknown } } | null)?.user;
  if (user?.email_verified === false) {
    const token = (raw as { token?: unknown }).token;
    return { kind: 'verify', token: typeof token === 'string' ? token : '' };
  }
  await unlock(checkedSession(raw), encKey);
  return { kind: 'unlocked' };
}

/**
 * The session record of a login answer. Unsafe parameters in it are refused before anything is
 * stored (the next unlock would derive with them), and the token just issued is ended.
 */
function checkedSession(raw: unknown): Session {
  const session = sessionFrom(readLoginAnswer(raw));
  if (!isSafeIterationCount(session.kdfIterations)) {
    endToken(session.token);
    throw new ApiError(UNSAFE_KDF_MESSAGE, 0);
  }
  return session;
}

/** Ends a token at the service without waiting; a failure changes nothing for the user. */
export function endToken(token: string): void {
  if (token !== '') logout(token).catch(() => undefined);
}

/** Unlocks a stored session: no parameter request, the stored salt and count are used. */
export async function unlockSession(
  stored: Session,
  password: string,
  unlock: UnlockOperation,
): Promise<void> {
  requireSafeIterations(stored.kdfIterations);
  const { authKey, encKey } = await deriveKeys(password, stored.salt, stored.kdfIterations);
  const raw = await login({ email: stored.email, auth_key_hash: authKey });
  await unlock(checkedSession(raw), encKey);
}

/** Asks the service to send the verification e-mail again. */
export async function resendVerificationEmail(token: string): Promise<void> {
  await resendVerification(token);
}

// The HTML form's own rule for a well-formed address (what an e-mail input accepts).
const EMAIL_PATTERN =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

export function isWellFormedEmail(email: string): boolean {
  return EMAIL_PATTERN.test(email);
}
