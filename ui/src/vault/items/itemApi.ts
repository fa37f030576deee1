// The vault-item endpoints as the item operations need them: the `data` of each answer, and a
// write refused because the item changed elsewhere as an `ItemChangedError` carrying the record
// as it is now.
import {
  ApiError,
  createItem,
  deleteItemForever,
  getItem,
  listItems,
  removeItemFromVault,
  restoreItem,
  toggleArchiveItem,
  updateItem,
  type Revision,
} from '@/api';

type Json = Record<string, unknown>;

export const ITEM_CHANGED = 'This item changed on another device.';

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A write named a revision the item has moved past: nothing was written. `current` is the record
 * as the service holds it now, to show instead of the copy the write was made against.
 */
export class ItemChangedError extends ApiError {
  readonly current: Json;

  constructor(current: Json, body: unknown = null) {
    super(ITEM_CHANGED, 409, body);
    this.name = 'ItemChangedError';
    this.current = current;
  }
}

/**
 * Runs a write; a 409 that carries the current record becomes an `ItemChangedError`. Other 409s
 * (deleting for good an item that is not in the trash) stay what they were.
 */
async function write(send: () => Promise<unknown>): Promise<unknown> {
  try {
    return await send();
  } catch (error) {
    if (error instanceof ApiError && error.status === 409 && isObject(error.body)) {
      const current = error.body.current;
      if (isObject(current)) throw new ItemChangedError(current, error.body);
    }
    throw error;
  }
}

function dataOf(response: unknown): unknown {
  return (response as { data?: unknown } | null)?.data;
}

function objectOf(response: unknown): Json {
  const data = dataOf(response);
  return isObject(data) ? data : {};
}

export async function listItemRecords(token: string): Promise<unknown[]> {
  const data = dataOf(await listItems(token));
  return Array.isArray(data) ? data : [];
}

export async function getItemRecord(token: string, id: string | number): Promise<unknown> {
  return dataOf(await getItem(token, id));
}

export async function createItemRecord(token: string, body: Json): Promise<Json> {
  return objectOf(await createItem(token, body));
}

export async function updateItemRecord(
  token: string,
  id: string | number,
  body: Json,
  revision: Revision,
): Promise<Json> {
  return objectOf(await write(() => updateItem(token, id, body, revision)));
}

/** The record as the archive toggle left it. */
export async function toggleItemRecordArchived(
  token: string,
  id: string | number,
  revision: Revision,
): Promise<Json> {
  return objectOf(await write(() => toggleArchiveItem(token, id, revision)));
}

export async function restoreItemRecord(
  token: string,
  id: string | number,
  revision: Revision,
): Promise<void> {
  await write(() => restoreItem(token, id, revision));
}

export async function deleteItemRecordForever(
  token: string,
  id: string | number,
  revision: Revision,
): Promise<void> {
  await write(() => deleteItemForever(token, id, revision));
}

export async function removeItemRecordFromVault(
  token: string,
  id: string | number,
  vaultId: string | number,
  revision: Revision,
): Promise<void> {
  await write(() => removeItemFromVault(token, id, vaultId, revision));
}
