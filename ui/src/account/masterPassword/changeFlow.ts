// Changing the master password without ever leaving an item sealed under a key nobody holds:
// every record is opened and re-sealed before anything is committed, the old key is kept on the
// device (sealed under the new one) until every upload is confirmed, and the stored session
// carries the new salt the moment the service has the new password. See docs/account.md.
import { ApiError, apiErrorMessage, changePassword, me } from '@/api';
import {
  DEFAULT_KDF_ITERATIONS,
  deriveKeys,
  exportKeyB64,
  openText,
  randomKeyB64,
  sealText,
} from '@/crypto';
import { readUserRecord } from '@/keys';
import type { Session } from '@/shell';
import { regrantEmergencyContacts } from '@/teams';
import { resealLocalRecords } from './localRecords';
import { openRescueRecord, removeRescueRecord, sameKey, saveRescueRecord } from './rescue';
import {
  listPersonalRecords,
  openUnderAny,
  resealRecords,
  uploadResealed,
  type ItemId,
  type PersonalRecord,
  type UploadOptions,
} from './vaultRecords';

export const CHANGE_FAILED = 'Could not change your password.';
export const WRONG_CURRENT_PASSWORD = 'Your current master password is incorrect.';
export const RESCUE_NOT_STORED =
  'Could not prepare the change on this device: its local storage is full or unavailable.';

export type ChangeProgress =
  | { phase: 'preparing'; total: number }
  | { phase: 'uploading'; done: number; total: number }
  | { phase: 'verifying' };

export type ChangeOutcome =
  /** Nothing changed at the service: the message goes in the form's error line. */
  | { kind: 'refused'; message: string }
  /** The service has the new password but this device could not keep the session. */
  | { kind: 'sessionLost' }
  /** Every item that opened is re-sealed; `unopened` records were left as they were. */
  | { kind: 'done'; unopened: number; contactsToAddAgain: string[] | null }
  /**
   * The change is committed, but `remaining` items still wait for their upload (null: the list
   * to check them against could not be read).
   */
  | {
      kind: 'incomplete';
      remaining: number | null;
      unopened: number;
      retry(): Promise<ChangeOutcome>;
    };

export interface ChangeRequest {
  session: Session;
  encKey: CryptoKey;
  currentPassword: string;
  newPassword: string;
}

export interface ChangeHooks extends Pick<UploadOptions, 'backoffMs'> {
  /** Stores the new session record and switches the in-memory key; throws when it cannot. */
  replaceKey(session: Session, encKey: CryptoKey): Promise<void>;
  onProgress(progress: ChangeProgress): void;
}

interface Committed {
  token: string;
  email: string;
  newKey: CryptoKey;
  /** The keys the items were sealed under before: the old key, then any earlier rescue keys. */
  oldKeys: CryptoKey[];
  /** Ids of the records that opened before the change: each must open under the new key. */
  opened: Set<string>;
  unopened: number;
  /** Uploads that failed in the last round. */
  pending: number;
  /** Emergency contacts still holding the old key (null: the list could not be read). */
  contactsToAddAgain: string[] | null;
}

const idKey = (id: ItemId) => String(id);

/** The sealed private key under the new key, or the stored one unchanged when it does not open. */
async function resealPrivateKey(
  token: string,
  keys: readonly CryptoKey[],
  newKey: CryptoKey,
): Promise<{ new_wrapped_private_key?: string; new_wrapped_private_key_iv?: string }> {
  const user = readUserRecord(await me(token));
  if (!user.has_keypair || !user.wrapped_private_key) return {};
  const sealed = { ciphertext: user.wrapped_private_key, iv: user.wrapped_private_key_iv };
  const pkcs8 = await openUnderAny(sealed, keys);
  // A private key no key here opens is already lost; it is kept as it is, like an item.
  const resealed = pkcs8 === null ? sealed : await sealText(pkcs8, newKey);
  return { new_wrapped_private_key: resealed.ciphertext, new_wrapped_private_key_iv: resealed.iv };
}

/** Runs the change from the derivation of the current keys to the last upload. */
export async function changeMasterPassword(
  { session, encKey, currentPassword, newPassword }: ChangeRequest,
  hooks: ChangeHooks,
): Promise<ChangeOutcome> {
  const current = await deriveKeys(currentPassword, session.salt, session.kdfIterations);
  if (!(await sameKey(current.encKey, encKey))) {
    return { kind: 'refused', message: WRONG_CURRENT_PASSWORD };
  }
  const newSalt = randomKeyB64();
  const next = await deriveKeys(newPassword, newSalt, DEFAULT_KDF_ITERATIONS);

  // Pre-flight: everything is opened and re-sealed in memory before the service hears of it.
  const rescue = await openRescueRecord(session.email, encKey);
  const oldKeys = [encKey, ...(rescue?.keys ?? [])];
  let records: PersonalRecord[];
  let keyPair: Awaited<ReturnType<typeof resealPrivateKey>>;
  try {
    records = await listPersonalRecords(session.token);
    hooks.onProgress({ phase: 'preparing', total: records.length });
    keyPair = await resealPrivateKey(session.token, oldKeys, next.encKey);
  } catch (error) {
    return { kind: 'refused', message: apiErrorMessage(error, CHANGE_FAILED) };
  }
  const { resealed, unopened } = await resealRecords(records, oldKeys, next.encKey);

  try {
    await saveRescueRecord(
      session.email,
      [await exportKeyB64(encKey), ...(rescue?.keysB64 ?? [])],
      next.encKey,
    );
  } catch {
    return { kind: 'refused', message: RESCUE_NOT_STORED };
  }

  let answer: unknown;
  try {
    answer = await changePassword(session.token, {
      current_auth_key_hash: current.authKey,
      new_auth_key_hash: next.authKey,
      new_salt: newSalt,
      new_kdf_iterations: DEFAULT_KDF_ITERATIONS,
      ...keyPair,
    });
  } catch (error) {
    // Without an answer the change may have landed: the record is then the only way back to
    // the items, and it opens only under the new password, so it stays.
    const outcomeUnknown = error instanceof ApiError && (error.status === 0 || error.status >= 500);
    if (!outcomeUnknown) removeRescueRecord(session.email);
    return { kind: 'refused', message: apiErrorMessage(error, CHANGE_FAILED) };
  }

  const user = (answer as { user?: Record<string, unknown> } | null)?.user ?? {};
  const stored: Session = {
    token: session.token,
    email: typeof user.email === 'string' ? user.email : session.email,
    salt: typeof user.salt === 'string' ? user.salt : newSalt,
    kdfIterations:
      typeof user.kdf_iterations === 'number' ? user.kdf_iterations : DEFAULT_KDF_ITERATIONS,
  };
  try {
    await hooks.replaceKey(stored, next.encKey);
  } catch {
    return { kind: 'sessionLost' };
  }
  await resealOnDevice(oldKeys, next.encKey);
  // Emergency contacts were given the old key; they get the new one (their grants have nothing
  // to do with the items, so this does not wait for the uploads).
  const contactsToAddAgain = await regrantEmergencyContacts(session.token, next.encKey);

  const committed: Committed = {
    token: session.token,
    email: stored.email,
    newKey: next.encKey,
    oldKeys,
    opened: new Set(resealed.map((record) => idKey(record.id))),
    unopened: unopened.length,
    pending: 0,
    contactsToAddAgain,
  };
  let done = 0;
  hooks.onProgress({ phase: 'uploading', done, total: resealed.length });
  committed.pending = (
    await uploadResealed(session.token, resealed, {
      backoffMs: hooks.backoffMs,
      onFinished: () =>
        hooks.onProgress({ phase: 'uploading', done: ++done, total: resealed.length }),
    })
  ).length;
  return verify(committed, hooks);
}

/** The device's own sealed values; a refused write leaves copies the rescue record opens. */
async function resealOnDevice(oldKeys: readonly CryptoKey[], newKey: CryptoKey): Promise<void> {
  try {
    await resealLocalRecords(oldKeys, newKey);
  } catch (error) {
    console.warn('Could not re-seal the keys and links kept on this device.', error);
  }
}

/**
 * Lists the records again: every one that opened before must open under the new key. Those that
 * do not (an upload that failed) are re-sealed and sent again.
 */
async function verify(committed: Committed, hooks: ChangeHooks): Promise<ChangeOutcome> {
  hooks.onProgress({ phase: 'verifying' });
  const incomplete = (remaining: number | null): ChangeOutcome => ({
    kind: 'incomplete',
    remaining,
    unopened: committed.unopened,
    retry: () => verify(committed, hooks),
  });
  let records: PersonalRecord[];
  try {
    records = await listPersonalRecords(committed.token);
  } catch {
    return incomplete(committed.pending > 0 ? committed.pending : null);
  }
  const stale: PersonalRecord[] = [];
  await Promise.all(
    records.map(async (record) => {
      if (!committed.opened.has(idKey(record.id))) return;
      try {
        await openText(record.ciphertext, record.iv, committed.newKey);
      } catch {
        stale.push(record);
      }
    }),
  );
  const { resealed } = await resealRecords(stale, committed.oldKeys, committed.newKey);
  const failed = await uploadResealed(committed.token, resealed, { backoffMs: hooks.backoffMs });
  committed.pending = failed.length;
  if (failed.length > 0) return incomplete(failed.length);
  removeRescueRecord(committed.email);
  return {
    kind: 'done',
    unopened: committed.unopened,
    contactsToAddAgain: committed.contactsToAddAgain,
  };
}
