// Changing the master password without ever leaving an item sealed under a key nobody holds:
// every record is opened and re-sealed before anything is committed, the old key is kept on the
// device (sealed under the new one) until every upload is confirmed, and the stored session
// carries the new salt the moment the service has the new password. See docs/account.md.
import { ApiError, apiErrorMessage, changePassword, me } from '@/api';
import { DEFAULT_KDF_ITERATIONS, deriveKeys, exportKeyB64, randomKeyB64, sealText } from '@/crypto';
import { readUserRecord } from '@/keys';
import type { Session } from '@/shell';
import { regrantEmergencyContacts } from '@/teams';
import { resealLocalRecords } from './localRecords';
import { openRescueRecord, removeRescueRecord, sameKey, saveRescueRecord } from './rescue';
import {
  listPersonalRecords,
  listPersonalVault,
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
  unopened: number;
  /** Uploads that failed in the last round. */
  pending: number;
  /** Whether the keys and links kept on this device are re-sealed under the new key. */
  localResealed: boolean;
  /** Emergency contacts still holding the old key (null: the list could not be read). */
  contactsToAddAgain: string[] | null;
}

/** Further pre-flights after the service said the vault changed since the last one. */
export const VAULT_CHANGED_RETRIES = 3;

export const VAULT_KEPT_CHANGING =
  'Your vault kept changing on another device while the password was being changed, so nothing was changed. Try again when your other devices are idle.';

const idKey = (id: ItemId) => String(id);

/** The vault revision a refused change names: the vault moved on since it was listed. */
function vaultMovedOn(error: unknown): boolean {
  if (!(error instanceof ApiError) || error.status !== 409) return false;
  const body = error.body as { vault_revision?: unknown } | null;
  return typeof body?.vault_revision === 'number';
}

/** One pre-flight's result: the re-sealed records and the vault revision they were listed at. */
interface Prepared {
  vaultRevision: number | null;
  resealed: PersonalRecord[];
  unopened: PersonalRecord[];
}

/**
 * Lists the vault and re-seals it in memory. Records unchanged since an earlier pre-flight (same
 * id, revision and sealed text) keep their earlier re-seal; only what changed or is new is opened.
 */
async function prepare(
  token: string,
  oldKeys: readonly CryptoKey[],
  newKey: CryptoKey,
  earlier: Map<string, { listed: PersonalRecord; resealed: PersonalRecord | null }>,
  onListed: (total: number) => void,
): Promise<Prepared> {
  const { records, vaultRevision } = await listPersonalVault(token);
  onListed(records.length);
  const same = (a: PersonalRecord, b: PersonalRecord) =>
    a.revision === b.revision && a.ciphertext === b.ciphertext && a.iv === b.iv;
  const fresh = records.filter((record) => {
    const known = earlier.get(idKey(record.id));
    return !known || !same(known.listed, record);
  });
  await Promise.all(
    fresh.map(async (record) => {
      const { resealed } = await resealRecords([record], oldKeys, newKey);
      earlier.set(idKey(record.id), { listed: record, resealed: resealed[0] ?? null });
    }),
  );
  const resealed: PersonalRecord[] = [];
  const unopened: PersonalRecord[] = [];
  for (const record of records) {
    const known = earlier.get(idKey(record.id))!;
    if (known.resealed) resealed.push(known.resealed);
    else unopened.push(record);
  }
  return { vaultRevision, resealed, unopened };
}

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
  const earlier = new Map<string, { listed: PersonalRecord; resealed: PersonalRecord | null }>();
  const onListed = (total: number) => hooks.onProgress({ phase: 'preparing', total });
  let prepared: Prepared;
  let keyPair: Awaited<ReturnType<typeof resealPrivateKey>>;
  try {
    prepared = await prepare(session.token, oldKeys, next.encKey, earlier, onListed);
    keyPair = await resealPrivateKey(session.token, oldKeys, next.encKey);
  } catch (error) {
    return { kind: 'refused', message: apiErrorMessage(error, CHANGE_FAILED) };
  }

  try {
    await saveRescueRecord(
      session.email,
      [await exportKeyB64(encKey), ...(rescue?.keysB64 ?? [])],
      next.encKey,
    );
  } catch {
    return { kind: 'refused', message: RESCUE_NOT_STORED };
  }

  // The change names the vault revision it re-sealed: a write that landed since (another device
  // adding or editing an item) makes the service refuse it, and the pre-flight runs again.
  let answer: unknown;
  for (let attempt = 0; ; attempt++) {
    try {
      answer = await changePassword(session.token, {
        current_auth_key_hash: current.authKey,
        new_auth_key_hash: next.authKey,
        new_salt: newSalt,
        new_kdf_iterations: DEFAULT_KDF_ITERATIONS,
        vault_revision: prepared.vaultRevision,
        ...keyPair,
      });
      break;
    } catch (refusal) {
      let error = refusal;
      if (vaultMovedOn(error) && attempt < VAULT_CHANGED_RETRIES) {
        try {
          prepared = await prepare(session.token, oldKeys, next.encKey, earlier, onListed);
          continue;
        } catch (listing) {
          error = listing;
        }
      }
      // Without an answer the change may have landed: the record is then the only way back to
      // the items, and it opens only under the new password, so it stays.
      const outcomeUnknown =
        error instanceof ApiError && (error.status === 0 || error.status >= 500);
      if (!outcomeUnknown) removeRescueRecord(session.email);
      const message = vaultMovedOn(error)
        ? VAULT_KEPT_CHANGING
        : apiErrorMessage(error, CHANGE_FAILED);
      return { kind: 'refused', message };
    }
  }
  const { resealed } = prepared;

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
  const localResealed = await resealOnDevice(oldKeys, next.encKey);
  // Emergency contacts were given the old key; they get the new one (their grants have nothing
  // to do with the items, so this does not wait for the uploads).
  const contactsToAddAgain = await regrantEmergencyContacts(session.token, next.encKey);

  const committed: Committed = {
    token: session.token,
    email: stored.email,
    newKey: next.encKey,
    oldKeys,
    unopened: prepared.unopened.length,
    pending: 0,
    localResealed,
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

/**
 * The device's own sealed values; a refused write leaves copies the rescue record opens, so it
 * answers whether the re-seal went through (the rescue record stays until it has).
 */
async function resealOnDevice(oldKeys: readonly CryptoKey[], newKey: CryptoKey): Promise<boolean> {
  try {
    await resealLocalRecords(oldKeys, newKey);
    return true;
  } catch (error) {
    console.warn('Could not re-seal the keys and links kept on this device.', error);
    return false;
  }
}

/**
 * Lists the records again and checks every one the service holds now, not only those the
 * pre-flight saw, as the repair at unlock does: a record the new key does not open but an old
 * key does (an upload that failed, an item written just before the change) is re-sealed and
 * sent again. Records no key opens are counted and left as they are. The rescue record goes only
 * once nothing waits and the device's own sealed values are re-sealed too.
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
      if ((await openUnderAny(record, [committed.newKey])) === null) stale.push(record);
    }),
  );
  const { resealed, unopened } = await resealRecords(stale, committed.oldKeys, committed.newKey);
  committed.unopened = unopened.length;
  const failed = await uploadResealed(committed.token, resealed, { backoffMs: hooks.backoffMs });
  committed.pending = failed.length;
  if (failed.length > 0) return incomplete(failed.length);
  if (!committed.localResealed)
    committed.localResealed = await resealOnDevice(committed.oldKeys, committed.newKey);
  // Without the device's own values re-sealed the record stays; the repair at the next unlock
  // re-seals them with it.
  if (committed.localResealed) removeRescueRecord(committed.email);
  return {
    kind: 'done',
    unopened: committed.unopened,
    contactsToAddAgain: committed.contactsToAddAgain,
  };
}
