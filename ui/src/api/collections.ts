// Collections of an organization, their members, key and items.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /organizations/{orgId}/collections. An organization's collections. */
export function listCollections(token: string, orgId: PathId): Promise<unknown> {
  return call('GET', `/organizations/${seg(orgId)}/collections`, { token });
}

/** POST /organizations/{orgId}/collections. Creates a collection with its wrapped key. */
export function createCollection(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/collections`, { token, body });
}

/** GET /collections/{collectionId}. One collection. */
export function getCollection(token: string, collectionId: PathId): Promise<unknown> {
  return call('GET', `/collections/${seg(collectionId)}`, { token });
}

/** PATCH /collections/{collectionId}. Changes a collection. */
export function updateCollection(
  token: string,
  collectionId: PathId,
  body: Body,
): Promise<unknown> {
  return call('PATCH', `/collections/${seg(collectionId)}`, { token, body });
}

/** DELETE /collections/{collectionId}. Deletes a collection. */
export function deleteCollection(token: string, collectionId: PathId): Promise<unknown> {
  return call('DELETE', `/collections/${seg(collectionId)}`, { token });
}

/** GET /collections/{collectionId}/members. A collection's members. */
export function listCollectionMembers(token: string, collectionId: PathId): Promise<unknown> {
  return call('GET', `/collections/${seg(collectionId)}/members`, { token });
}

/** POST /collections/{collectionId}/members. Gives a member access to a collection. */
export function addCollectionMember(
  token: string,
  collectionId: PathId,
  body: Body,
): Promise<unknown> {
  return call('POST', `/collections/${seg(collectionId)}/members`, { token, body });
}

/** PATCH /collections/{collectionId}/members/{userId}. Changes a member's access level. */
export function updateCollectionMember(
  token: string,
  collectionId: PathId,
  userId: PathId,
  body: Body,
): Promise<unknown> {
  return call('PATCH', `/collections/${seg(collectionId)}/members/${seg(userId)}`, { token, body });
}

/** DELETE /collections/{collectionId}/members/{userId}. Removes a member; the body carries the rotation bundle. */
export function removeCollectionMember(
  token: string,
  collectionId: PathId,
  userId: PathId,
  body: Body,
): Promise<unknown> {
  return call('DELETE', `/collections/${seg(collectionId)}/members/${seg(userId)}`, {
    token,
    body,
  });
}

/** POST /collections/{collectionId}/rotate-key. Replaces a collection's key. */
export function rotateCollectionKey(
  token: string,
  collectionId: PathId,
  body: Body,
): Promise<unknown> {
  return call('POST', `/collections/${seg(collectionId)}/rotate-key`, { token, body });
}

/** GET /collections/{collectionId}/items. A collection's item records. */
export function listCollectionItems(token: string, collectionId: PathId): Promise<unknown> {
  return call('GET', `/collections/${seg(collectionId)}/items`, { token });
}
