// Share links to single items.
import { call, type Body, type PathId, seg } from './endpoint';

/** POST /vault/items/{itemId}/share. Creates a share link for an item. */
export function createShare(token: string, itemId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/vault/items/${seg(itemId)}/share`, { token, body });
}

/** DELETE /share/{uuid}. Revokes a share link. */
export function revokeShare(token: string, uuid: PathId): Promise<unknown> {
  return call('DELETE', `/share/${seg(uuid)}`, { token });
}
