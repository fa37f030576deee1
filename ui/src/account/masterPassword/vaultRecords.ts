// The personal item records a master password change re-seals: listing them, opening each on
// its own under the keys at hand, and uploading re-sealed payloads a few at a time with retries.
import { ApiError, listItems, updateItem } from '@/api';
import { openText, sealText, type SealedText } from '@/crypto';

export type ItemId = string | number;

export interface PersonalRecord extends SealedText {
  id: ItemId;
  /** The revision the record was listed at (null: the service keeps none); uploads name it. */
  revision: number | null;
}

/** The personal records and the vault's revision when they were listed (null: not told). */
export interface PersonalVault {
  records: PersonalRecord[];
  vaultRevision: number | null;
}

const wholeNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) ? value : null;

function asRecord(value: unknown): PersonalRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const personal = v.org_vault_id === null || v.org_vault_id === undefined;
  const id = v.id;
  if (!personal || (typeof id !== 'string' && typeof id !== 'number')) return null;
  if (typeof v.ciphertext !== 'string' || typeof v.iv !== 'string') return null;
  return { id, ciphertext: v.ciphertext, iv: v.iv, revision: wholeNumber(v.revision) };
}

/**
 * Every personal record (active, archived and in the trash; organization items are not), and
 * the vault revision the list was read at.
 */
export async function listPersonalVault(token: string): Promise<PersonalVault> {
  const answer = (await listItems(token)) as { data?: unknown; vault_revision?: unknown } | null;
  const data = answer?.data;
  if (!Array.isArray(data)) throw new ApiError('The item list could not be read.', 0);
  return {
    records: data.map(asRecord).filter((record): record is PersonalRecord => record !== null),
    vaultRevision: wholeNumber(answer?.vault_revision),
  };
}

/** Every personal record (active, archived and in the trash); organization items are not. */
export async function listPersonalRecords(token: string): Promise<PersonalRecord[]> {
  return (await listPersonalVault(token)).records;
}

/** The payload's text under the first key that opens it, or null when none does. */
export async function openUnderAny(
  sealed: SealedText,
  keys: readonly CryptoKey[],
): Promise<string | null> {
  for (const key of keys) {
    try {
      return await openText(sealed.ciphertext, sealed.iv, key);
    } catch {
      // Try the next key.
    }
  }
  return null;
}

/**
 * Re-seals under `newKey` every record that opens under one of `keys`, each on its own: a record
 * that opens under none is left as it is and reported, never a reason to give up on the rest.
 */
export async function resealRecords(
  records: readonly PersonalRecord[],
  keys: readonly CryptoKey[],
  newKey: CryptoKey,
): Promise<{ resealed: PersonalRecord[]; unopened: PersonalRecord[] }> {
  const results = await Promise.all(
    records.map(async (record) => {
      const text = await openUnderAny(record, keys);
      return text === null
        ? null
        : { id: record.id, revision: record.revision, ...(await sealText(text, newKey)) };
    }),
  );
  const resealed: PersonalRecord[] = [];
  const unopened: PersonalRecord[] = [];
  results.forEach((result, i) => (result ? resealed.push(result) : unopened.push(records[i]!)));
  return { resealed, unopened };
}

export interface UploadOptions {
  /** Requests in flight at once. */
  concurrency?: number;
  /** Further attempts after a failure that may pass (no answer, 429, 5xx). */
  retries?: number;
  /** The first wait before a retry; each further one doubles it. */
  backoffMs?: number;
  /** Called after each record is finished, successfully or not. */
  onFinished?: () => void;
}

function worthRetrying(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  return error.status === 0 || error.status === 429 || error.status >= 500;
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Sends each re-sealed payload (`ciphertext` and `iv` only, so the service keeps the item's
 * dates) against the revision it was listed at: a record that changed since is refused (409)
 * rather than overwritten with an older content, and counts as failed, so the next listing
 * re-seals it as it is now. An item that is gone (404) counts as done. Answers the records that
 * failed for good.
 */
export async function uploadResealed(
  token: string,
  records: readonly PersonalRecord[],
  { concurrency = 4, retries = 3, backoffMs = 400, onFinished }: UploadOptions = {},
): Promise<PersonalRecord[]> {
  const failed: PersonalRecord[] = [];
  let next = 0;
  const uploadOne = async (record: PersonalRecord) => {
    for (let attempt = 0; ; attempt++) {
      try {
        await updateItem(
          token,
          record.id,
          { ciphertext: record.ciphertext, iv: record.iv },
          record.revision,
        );
        return true;
      } catch (error) {
        if (error instanceof ApiError && error.status === 404) return true;
        if (attempt >= retries || !worthRetrying(error)) return false;
        await wait(backoffMs * 2 ** attempt);
      }
    }
  };
  const worker = async () => {
    while (next < records.length) {
      const record = records[next++]!;
      if (!(await uploadOne(record))) failed.push(record);
      onFinished?.();
    }
  };
  await Promise.all(Array.from({ length: Math.min(concurrency, records.length) }, worker));
  return failed;
}
