import { ApiError, kdfParams, login, logout, resendVerification } from '@/api';
import { vaultCacheRead, vaultCacheRemove } from '@/bridge';
import { deriveKeys, openVaultCopy, vaultCopyKey } from '@/crypto';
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

export const OFFLINE_WRONG_PASSWORD = 'Incorrect master password.';

/**
 * The vault opened from the copy on this device because the service could not be reached: the
 * session has no token yet; the authentication key signs in once the service answers again.
 */
export interface OfflineUnlock {
  authKey: string;
  /** When the copy was last the service's state. */
  syncedAt: number;
}

/**
 * Hands a fresh session and key to the shell (or, offline, the copy's session without a token);
 * rejects when the record cannot be stored.
 */
export type UnlockOperation = (
  session: Session,
  encKey: CryptoKey,
  offline?: OfflineUnlock,
) => Promise<void>;

function isUnreachable(error: unknown): boolean {
  return error instanceof ApiError && error.status === 0;
}

/**
 * When the service cannot be reached: opens the vault from the copy on this device, if there is
 * one for this address. The password must open the copy; a wrong one is said to be wrong and
 * opens nothing. Without a copy the service's failure stands.
 */
async function unlockFromCopy(
  email: string,
  password: string,
  unlock: UnlockOperation,
  unreachable: unknown,
): Promise<void> {
  const copy = await vaultCacheRead(email).catch(() => null);
  if (!copy) throw unreachable;
  requireSafeIterations(copy.kdfIterations);
  const { authKey, encKey } = await deriveKeys(password, copy.salt, copy.kdfIterations);
  let syncedAt: number;
  try {
    ({ syncedAt } = await openVaultCopy(copy.sealed, await vaultCopyKey(encKey)));
  } catch {
    throw new ApiError(OFFLINE_WRONG_PASSWORD, 0);
  }
  const session = { token: '', email, salt: copy.salt, kdfIterations: copy.kdfIterations };
  await unlock(session, encKey, { authKey, syncedAt });
}

/**
 * The service refused this password. When it still opens this device's copy, the copy is of a
 * vault the password no longer reaches (the account was deleted, or its password changed on
 * another device), so it is removed. A mistyped password does not open the copy, which stays.
 */
async function forgetCopyOfRefusedPassword(email: string, password: string): Promise<void> {
  const copy = await vaultCacheRead(email).catch(() => null);
  if (!copy || !isSafeIterationCount(copy.kdfIterations)) return;
  const { encKey } = await deriveKeys(password, copy.salt, copy.kdfIterations);
  const opens = await openVaultCopy(copy.sealed, await vaultCopyKey(encKey)).then(
    () => true,
    () => false,
  );
  if (opens) await vaultCacheRemove(email);
}

/** A login the service refused for the password; the stale copy goes before the refusal shows. */
async function loginOrForgetCopy(email: string, password: string, authKey: string) {
  try {
    return await login({ email, auth_key_hash: authKey });
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) {
      // The refusal is what the user needs to see; a copy that cannot be checked or removed now
      // is checked again at the next refused sign-in.
      await forgetCopyOfRefusedPassword(email, password).catch(() => undefined);
    }
    throw error;
  }
}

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
  let params: unknown;
  try {
    params = await kdfParams(email);
  } catch (error) {
    if (!isUnreachable(error)) throw error;
    await unlockFromCopy(email, password, unlock, error);
    return { kind: 'unlocked' };
  }
  const { salt, iterations } = readKdfParams(params);
  requireSafeIterations(iterations);
  const { authKey, encKey } = await deriveKeys(password, salt, iterations);
  const raw = await loginOrForgetCopy(email, password, authKey);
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
  let raw: unknown;
  try {
    raw = await loginOrForgetCopy(stored.email, password, authKey);
  } catch (error) {
    if (!isUnreachable(error)) throw error;
    await unlockFromCopy(stored.email, password, unlock, error);
    return;
  }
  await unlock(checkedSession(raw), encKey);
}

/**
 * Signs in again with the authentication key kept while the vault was open from the copy: the
 * session to store, or the service's failure (unreachable still: an ApiError with status 0).
 */
export async function reconnect(email: string, authKey: string): Promise<Session> {
  return checkedSession(await login({ email, auth_key_hash: authKey }));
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
