// The rescue record: from just before a master password change is committed until every item
// is re-sealed, the device keeps the old encryption key, sealed under the new one, in local
// storage under `orvelle.passwordChangeRescue`. Only the new password opens it. It is what lets a
// change that was cut short (a crash, a lost connection) be finished at the next unlock.
import { exportKeyB64, importKeyB64, openText, sealText } from '@/crypto';

export const RESCUE_STORAGE_KEY = 'orvelle.passwordChangeRescue';

interface StoredRescue {
  /** The account (its e-mail address, lower case). */
  account: string;
  /** A JSON array of old keys (base64 text), newest first, sealed under the new key. */
  ciphertext: string;
  iv: string;
  createdAt: string;
}

/** The old keys a rescue record holds, opened. */
export interface RescueKeys {
  keys: CryptoKey[];
  /** The same keys as base64 text, to be carried into the next record. */
  keysB64: string[];
}

function accountOf(email: string): string {
  return email.trim().toLowerCase();
}

function isStored(value: unknown): value is StoredRescue {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.account === 'string' && typeof v.ciphertext === 'string' && typeof v.iv === 'string'
  );
}

function readAll(): StoredRescue[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RESCUE_STORAGE_KEY) ?? '');
    return Array.isArray(parsed) ? parsed.filter(isStored) : [];
  } catch {
    return [];
  }
}

function writeAll(records: readonly StoredRescue[]): void {
  if (records.length === 0) localStorage.removeItem(RESCUE_STORAGE_KEY);
  else localStorage.setItem(RESCUE_STORAGE_KEY, JSON.stringify(records));
}

/** Whether the device holds a rescue record for the account. */
export function hasRescueRecord(email: string): boolean {
  const account = accountOf(email);
  return readAll().some((record) => record.account === account);
}

/**
 * Stores (replacing any earlier one) the account's rescue record: `oldKeys` sealed under
 * `newKey`. Throws when local storage refuses the write.
 */
export async function saveRescueRecord(
  email: string,
  oldKeysB64: readonly string[],
  newKey: CryptoKey,
): Promise<void> {
  const account = accountOf(email);
  const sealed = await sealText(JSON.stringify(oldKeysB64), newKey);
  const others = readAll().filter((record) => record.account !== account);
  writeAll([...others, { account, ...sealed, createdAt: new Date().toISOString() }]);
}

/**
 * The old keys of the account's rescue record; null when there is none, or when it does not open
 * under `key` (a record from a change the service never took).
 */
export async function openRescueRecord(email: string, key: CryptoKey): Promise<RescueKeys | null> {
  const account = accountOf(email);
  const record = readAll().find((stored) => stored.account === account);
  if (!record) return null;
  let keysB64: unknown;
  try {
    keysB64 = JSON.parse(await openText(record.ciphertext, record.iv, key));
  } catch {
    return null;
  }
  if (!Array.isArray(keysB64) || !keysB64.every((k) => typeof k === 'string')) return null;
  const texts = keysB64 as string[];
  return { keys: await Promise.all(texts.map((text) => importKeyB64(text))), keysB64: texts };
}

export function removeRescueRecord(email: string): void {
  const account = accountOf(email);
  writeAll(readAll().filter((record) => record.account !== account));
}

/** Whether two exportable keys hold the same bytes. */
export async function sameKey(a: CryptoKey, b: CryptoKey): Promise<boolean> {
  const [x, y] = await Promise.all([exportKeyB64(a), exportKeyB64(b)]);
  return x === y;
}
