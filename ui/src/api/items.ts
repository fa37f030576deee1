// Vault items: sealed records and their archive, trash and vault memberships. Every write takes
// the revision of the record the caller last saw and sends it as `If-Match`, so a write made
// against an old copy is refused (409 with the current record) instead of undoing a change made
// on another device. A null revision (a record from a service without revisions) writes as before.
import { call, type Body, type PathId, seg } from './endpoint';

/** The revision a write was made against; null or absent: no precondition. */
export type Revision = number | null | undefined;

/** GET /vault/items. Every item record of the user, and the vault's revision. */
export function listItems(token: string): Promise<unknown> {
  return call('GET', '/vault/items', { token });
}

/** GET /vault/items/{itemId}. One item record. */
export function getItem(token: string, itemId: PathId): Promise<unknown> {
  return call('GET', `/vault/items/${seg(itemId)}`, { token });
}

/** POST /vault/items. Creates an item (personal or in a collection). */
export function createItem(token: string, body: Body): Promise<unknown> {
  return call('POST', '/vault/items', { token, body });
}

/** PUT /vault/items/{itemId}. Replaces an item's sealed payload and plaintext attributes. */
export function updateItem(
  token: string,
  itemId: PathId,
  body: Body,
  revision?: Revision,
): Promise<unknown> {
  return call('PUT', `/vault/items/${seg(itemId)}`, { token, body, ifMatch: revision });
}

/** PATCH /vault/items/{itemId}/archive. Archives an item, or takes it out of the archive. */
export function toggleArchiveItem(
  token: string,
  itemId: PathId,
  revision?: Revision,
): Promise<unknown> {
  return call('PATCH', `/vault/items/${seg(itemId)}/archive`, { token, ifMatch: revision });
}

/** POST /vault/items/{itemId}/restore. Brings an item back from the trash. */
export function restoreItem(token: string, itemId: PathId, revision?: Revision): Promise<unknown> {
  return call('POST', `/vault/items/${seg(itemId)}/restore`, { token, ifMatch: revision });
}

/** DELETE /vault/items/{itemId}/force. Deletes an item for good. */
export function deleteItemForever(
  token: string,
  itemId: PathId,
  revision?: Revision,
): Promise<unknown> {
  return call('DELETE', `/vault/items/${seg(itemId)}/force`, { token, ifMatch: revision });
}

/** DELETE /vault/items/{itemId}/vaults/{vaultId}. Takes an item out of one vault. */
export function removeItemFromVault(
  token: string,
  itemId: PathId,
  vaultId: PathId,
  revision?: Revision,
): Promise<unknown> {
  return call('DELETE', `/vault/items/${seg(itemId)}/vaults/${seg(vaultId)}`, {
    token,
    ifMatch: revision,
  });
}
