// Item records of the vault service and the operations on them. Payloads are sealed as a whole
// under the encryption key before they leave the machine; nothing decrypted is kept or stored.
import { ApiError } from '@/api';
import { openText, sealText } from '@/crypto';
import * as itemApi from './itemApi';
import { vaultChanged } from './vaultChanges';
import type { ItemCollectionRef, ItemPayload, VaultItem } from './vaultItem';

export interface ItemRecord {
  id: string | number;
  type: string;
  ciphertext: string;
  iv: string;
  updated_at?: string | null;
  vault_ids?: Array<string | number>;
  archived_at?: string | null;
  deleted_at?: string | null;
  revision?: number;
  collections?: Array<{ id: string | number; name: string }>;
  org_vault_id?: string | number | null;
}

export const ITEM_NOT_OPENED = 'This item could not be opened.';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const orNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** The record's revision; null from a service that keeps none (its writes take no precondition). */
const revisionOf = (record: Record<string, unknown>): number | null =>
  typeof record.revision === 'number' && Number.isInteger(record.revision) ? record.revision : null;

/** The caller's level on an organization item: its highest over the collections holding it. */
function accessOf(record: Record<string, unknown>): { access?: string } {
  const level = record.my_access_level;
  return typeof level === 'string' ? { access: level } : {};
}

/** What a write needs of the item it changes: which one, and the revision it was made against. */
export type ItemRef = Pick<VaultItem, 'id' | 'revision'>;

/**
 * The item a well-formed record describes, with its payload already opened; null when the
 * record is not well formed.
 */
export function itemFromRecord(record: unknown, data: ItemPayload): VaultItem | null {
  if (!isObject(record)) return null;
  const { id, type, ciphertext, iv, collections } = record;
  if (typeof ciphertext !== 'string' || typeof iv !== 'string' || typeof type !== 'string')
    return null;
  if ((typeof id !== 'string' && typeof id !== 'number') || !Array.isArray(collections))
    return null;
  return {
    id,
    type,
    updatedAt: orNull(record.updated_at),
    vaultIds: Array.isArray(record.vault_ids) ? (record.vault_ids as Array<string | number>) : [],
    archivedAt: orNull(record.archived_at),
    deletedAt: orNull(record.deleted_at),
    revision: revisionOf(record),
    ...accessOf(record),
    data,
    collections: collections.filter(isObject).map((c): ItemCollectionRef => ({
      id: c.id as string | number,
      name: String(c.name ?? ''),
    })),
  };
}

/** Opens a record under the key; any failure yields null and never raises. */
export async function openItemRecord(
  record: unknown,
  encKey: CryptoKey,
): Promise<VaultItem | null> {
  try {
    if (!isObject(record) || itemFromRecord(record, {}) === null) return null;
    const data: unknown = JSON.parse(
      await openText(record.ciphertext as string, record.iv as string, encKey),
    );
    if (!isObject(data)) return null;
    return itemFromRecord(record, data);
  } catch {
    return null;
  }
}

/** Opens every record at once; records that do not open are dropped, order is kept. */
export async function openItemRecords(
  records: readonly unknown[],
  encKey: CryptoKey,
): Promise<VaultItem[]> {
  const opened = await Promise.all(records.map((record) => openItemRecord(record, encKey)));
  return opened.filter((item): item is VaultItem => item !== null);
}

export async function loadVaultItem(
  token: string,
  encKey: CryptoKey,
  id: string | number,
): Promise<VaultItem> {
  const item = await openItemRecord(await itemApi.getItemRecord(token, id), encKey);
  if (!item) throw new ApiError(ITEM_NOT_OPENED, 0);
  return item;
}

function responseFields(data: Record<string, unknown>) {
  return {
    updatedAt: orNull(data.updated_at),
    vaultIds: Array.isArray(data.vault_ids) ? (data.vault_ids as Array<string | number>) : [],
    archivedAt: orNull(data.archived_at),
    deletedAt: orNull(data.deleted_at),
    revision: revisionOf(data),
  };
}

/** Seals and uploads a new item; name and website stay inside the sealed payload. */
export async function createVaultItem(
  token: string,
  encKey: CryptoKey,
  type: string,
  payload: ItemPayload,
): Promise<VaultItem> {
  const sealed = await sealText(JSON.stringify(payload), encKey);
  const data = await itemApi.createItemRecord(token, {
    type,
    ciphertext: sealed.ciphertext,
    iv: sealed.iv,
  });
  vaultChanged(token);
  return {
    id: data.id as string | number,
    type,
    data: payload,
    collections: [],
    ...responseFields(data),
  };
}

/** The body of an update: `domain` is left out when the payload has none. */
export function updateBody(
  sealed: { ciphertext: string; iv: string },
  payload: ItemPayload,
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    ciphertext: sealed.ciphertext,
    iv: sealed.iv,
    name: payload.name,
  };
  if (payload.domain !== undefined) body.domain = payload.domain;
  return body;
}

/**
 * Seals and uploads the item's new payload, made against `item.revision`: when the item changed
 * elsewhere since, nothing is written and `ItemChangedError` carries the record as it is now.
 */
export async function updateVaultItem(
  token: string,
  encKey: CryptoKey,
  item: ItemRef & Pick<VaultItem, 'type'>,
  payload: ItemPayload,
): Promise<VaultItem> {
  const sealed = await sealText(JSON.stringify(payload), encKey);
  const data = await itemApi.updateItemRecord(
    token,
    item.id,
    updateBody(sealed, payload),
    item.revision,
  );
  vaultChanged(token);
  return { id: item.id, type: item.type, data: payload, collections: [], ...responseFields(data) };
}

/**
 * Flips the archived state. Answers whether the item is archived now, as the service's record
 * says; null when the answer does not say.
 */
export async function toggleItemArchived(
  token: string,
  id: string | number,
  revision: number | null = null,
): Promise<boolean | null> {
  const record = await itemApi.toggleItemRecordArchived(token, id, revision);
  vaultChanged(token);
  if (!('archived_at' in record)) return null;
  return record.archived_at !== null;
}

export const ARCHIVE_STATE_UNKNOWN =
  "The vault service didn't say whether the item is archived now. Reload to see where it is.";

/** The toggle's answer left the item's archived state unknown; nothing may be shown as done. */
export class ArchiveStateUnknownError extends Error {
  constructor() {
    super(ARCHIVE_STATE_UNKNOWN);
    this.name = 'ArchiveStateUnknownError';
  }
}

/**
 * Brings an item into the archived state the user asked for. The service only flips; the flip
 * names the revision the page saw, so a page that is behind (another device already restored the
 * item) is refused with `ItemChangedError` instead of flipping it the wrong way. A record without
 * a revision flips unconditionally: the answer is checked and, when it is not the state asked
 * for, flipped once more. False when the item still is not in that state; an answer that does not
 * give the state is a failure of its own (`ArchiveStateUnknownError`), since the flip may or may
 * not have happened.
 */
export async function setItemArchived(
  token: string,
  item: ItemRef,
  archived: boolean,
): Promise<boolean> {
  let revision = item.revision;
  for (let attempt = 0; attempt < 2; attempt++) {
    const record = await itemApi.toggleItemRecordArchived(token, item.id, revision);
    vaultChanged(token);
    if (!('archived_at' in record)) throw new ArchiveStateUnknownError();
    if ((record.archived_at !== null) === archived) return true;
    revision = revisionOf(record);
  }
  return false;
}

export async function restoreTrashedItem(token: string, item: ItemRef): Promise<void> {
  await itemApi.restoreItemRecord(token, item.id, item.revision);
  vaultChanged(token);
}

export async function deleteItemForever(token: string, item: ItemRef): Promise<void> {
  await itemApi.deleteItemRecordForever(token, item.id, item.revision);
  vaultChanged(token);
}

export async function removeItemFromVault(
  token: string,
  item: ItemRef,
  vaultId: string | number,
): Promise<void> {
  await itemApi.removeItemRecordFromVault(token, item.id, vaultId, item.revision);
  vaultChanged(token);
}
