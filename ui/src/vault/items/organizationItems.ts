// Opening any item for the detail view: personal items under the encryption key, organization
// items (those with an `org_vault_id`) through the caller's collection: collection key, then the
// item key, then the payload. Only the detail view opens organization items; the editor never
// does, so nothing re-seals one under the wrong key.
//
// Collection keys belong to the teams feature, which is built on the vault: the vault never
// imports it. The shell, above both, hands the teams' opener down (`CollectionItemOpenerContext`).
import { createContext } from 'react';
import { ApiError } from '@/api';
import { loadUserRecord, type UserRecord } from '@/keys';
import * as itemApi from './itemApi';
import { ITEM_NOT_OPENED, itemFromRecord, openItemRecord } from './itemRecords';
import type { VaultItem } from './vaultItem';

/** An organization item's sealed payload and the wrap of its item key. */
export interface CollectionItemSeal {
  ciphertext: string;
  iv: string;
  collectionId: number;
  wrappedItemKey: string;
  wrappedItemKeyIv: string;
}

/** Opens an organization item's payload to its text; fails when the key cannot be had. */
export type CollectionItemOpener = (
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  item: CollectionItemSeal,
) => Promise<string>;

/** The opener the shell hands down; without one, organization items do not open. */
export const CollectionItemOpenerContext = createContext<CollectionItemOpener | null>(null);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** True for the record of an item that belongs to an organization. */
export function isOrganizationRecord(record: unknown): record is Record<string, unknown> {
  return isObject(record) && record.org_vault_id !== null && record.org_vault_id !== undefined;
}

async function openOrganizationRecord(
  token: string,
  encKey: CryptoKey,
  record: Record<string, unknown>,
  openCollectionItem: CollectionItemOpener | null,
): Promise<VaultItem | null> {
  const { ciphertext, iv, collection_id, wrapped_item_key, wrapped_item_key_iv } = record;
  if (
    typeof ciphertext !== 'string' ||
    typeof iv !== 'string' ||
    typeof collection_id !== 'number' ||
    typeof wrapped_item_key !== 'string' ||
    typeof wrapped_item_key_iv !== 'string' ||
    !openCollectionItem
  ) {
    return null;
  }
  const me = await loadUserRecord(token);
  // A collection key the device cannot obtain is reported as such, not as a damaged item.
  const text = await openCollectionItem(token, encKey, me, {
    ciphertext,
    iv,
    collectionId: collection_id,
    wrappedItemKey: wrapped_item_key,
    wrappedItemKeyIv: wrapped_item_key_iv,
  });
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  return isObject(data) ? itemFromRecord(record, data) : null;
}

/** One item for the detail view, personal or of an organization. */
export async function loadItemForDetail(
  token: string,
  encKey: CryptoKey,
  id: string | number,
  openCollectionItem: CollectionItemOpener | null,
): Promise<VaultItem> {
  return openRecordForDetail(
    token,
    encKey,
    await itemApi.getItemRecord(token, id),
    openCollectionItem,
  );
}

/** A record already at hand (the current one a refused write answered) opened for the detail. */
export async function openRecordForDetail(
  token: string,
  encKey: CryptoKey,
  record: unknown,
  openCollectionItem: CollectionItemOpener | null,
): Promise<VaultItem> {
  const item = isOrganizationRecord(record)
    ? await openOrganizationRecord(token, encKey, record, openCollectionItem)
    : await openItemRecord(record, encKey);
  if (!item) throw new ApiError(ITEM_NOT_OPENED, 0);
  return item;
}
