// The device's list of share links made here, in local storage under `orvelle.shareLinks`.
// The link of each record (it carries the share key) and the item's name are stored sealed under
// the encryption key, so nothing of the vault lies on disk in the clear; every record names the
// account that made it, and each account sees only its own records.
import { openText, parseSealedJson, sealToJson } from '@/crypto';

export const STORAGE_KEY = 'orvelle.shareLinks';

export interface ShareLinkRecord {
  uuid: string;
  itemId: string | number;
  /** The item's name in memory; sealed like the link in storage. */
  itemName: string;
  /** The full link in memory; sealed (compact JSON of `ciphertext`, `iv`) in storage. */
  viewUrl: string;
  expiresAt: string | null;
  oneTime: boolean;
  hasPin: boolean;
  createdAt: string;
  /** The account (its e-mail address, lower case) that made the link. Older records have none. */
  account?: string;
}

export function accountOf(email: string): string {
  return email.trim().toLowerCase();
}

function isRecord(value: unknown): value is ShareLinkRecord {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.uuid === 'string' && typeof v.viewUrl === 'string';
}

/** Every stored record, as stored (links sealed); unreadable storage counts as empty. */
export function readStoredRecords(): ShareLinkRecord[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '');
    return Array.isArray(parsed) ? parsed.filter(isRecord) : [];
  } catch {
    return [];
  }
}

function writeStoredRecords(records: readonly ShareLinkRecord[]): void {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(records));
}

/** The sealed form of a link: `{"ciphertext":…,"iv":…}` under the encryption key. */
export async function sealLink(link: string, encKey: CryptoKey): Promise<string> {
  return sealToJson(link, encKey);
}

/** A stored link or name: opened when sealed, as is when an older record holds it in the clear. */
export async function openLink(value: string, encKey: CryptoKey): Promise<string> {
  const sealed = parseSealedJson(value);
  return sealed ? openText(sealed.ciphertext, sealed.iv, encKey) : value;
}

/** Records as listed, with their item names opened (a name that does not open shows as "—"). */
export async function withOpenedNames(
  records: readonly ShareLinkRecord[],
  encKey: CryptoKey,
): Promise<ShareLinkRecord[]> {
  return Promise.all(
    records.map(async (record) => ({
      ...record,
      itemName: await openLink(record.itemName, encKey).catch(() => '—'),
    })),
  );
}

/** Appends a record (its link and name given in the clear) with the link and name sealed. */
export async function appendRecord(record: ShareLinkRecord, encKey: CryptoKey): Promise<void> {
  const stored = {
    ...record,
    itemName: await sealLink(record.itemName, encKey),
    viewUrl: await sealLink(record.viewUrl, encKey),
  };
  writeStoredRecords([...readStoredRecords(), stored]);
}

export function removeRecord(uuid: string): void {
  writeStoredRecords(readStoredRecords().filter((record) => record.uuid !== uuid));
}

/** The account's records (and those from before records named their account), newest first. */
export function listRecords(email: string): ShareLinkRecord[] {
  const account = accountOf(email);
  return readStoredRecords()
    .filter((record) => record.account === undefined || record.account === account)
    .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}
