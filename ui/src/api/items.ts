// Vault items: sealed records and their archive, trash and vault memberships.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /vault/items. Every item record of the user. */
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
export function updateItem(token: string, itemId: PathId, body: Body): Promise<unknown> {
  return call('PUT', `/vault/items/${seg(itemId)}`, { token, body });
}

/** PATCH /vault/items/{itemId}/archive. Archives an item, or takes it out of the archive. */
export function toggleArchiveItem(token: string, itemId: PathId): Promise<unknown> {
  return call('PATCH', `/vault/items/${seg(itemId)}/archive`, { token });
}

/** POST /vault/items/{itemId}/restore. Brings an item back from the trash. */
export function restoreItem(token: string, itemId: PathId): Promise<unknown> {
  return call('POST', `/vault/items/${seg(itemId)}/restore`, { token });
}

/** DELETE /vault/items/{itemId}/force. Deletes an item for good. */
export function deleteItemForever(token: string, itemId: PathId): Promise<unknown> {
  return call('DELETE', `/vault/items/${seg(itemId)}/force`, { token });
}

/** DELETE /vault/items/{itemId}/vaults/{vaultId}. Takes an item out of one vault. */
export function removeItemFromVault(
  token: string,
  itemId: PathId,
  vaultId: PathId,
): Promise<unknown> {
  return call('DELETE', `/vault/items/${seg(itemId)}/vaults/${seg(vaultId)}`, { token });
}
