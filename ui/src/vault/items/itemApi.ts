// The vault-item endpoints as the item operations need them: the `data` of each answer.
import { createItem, getItem, listItems, toggleArchiveItem, updateItem } from '@/api';

type Json = Record<string, unknown>;

function dataOf(response: unknown): unknown {
  return (response as { data?: unknown } | null)?.data;
}

function objectOf(response: unknown): Json {
  const data = dataOf(response);
  return typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as Json) : {};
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
): Promise<Json> {
  return objectOf(await updateItem(token, id, body));
}

/** The record as the archive toggle left it. */
export async function toggleItemRecordArchived(token: string, id: string | number): Promise<Json> {
  return objectOf(await toggleArchiveItem(token, id));
}
