// Service accounts of organizations and their access to collections.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /organizations/{orgId}/service-accounts. An organization's service accounts. */
export function listServiceAccounts(token: string, orgId: PathId): Promise<unknown> {
  return call('GET', `/organizations/${seg(orgId)}/service-accounts`, { token });
}

/** POST /organizations/{orgId}/service-accounts. Creates a service account. */
export function createServiceAccount(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/service-accounts`, { token, body });
}

/** DELETE /organizations/{orgId}/service-accounts/{serviceAccountId}. Deletes a service account. */
export function deleteServiceAccount(
  token: string,
  orgId: PathId,
  serviceAccountId: PathId,
): Promise<unknown> {
  return call('DELETE', `/organizations/${seg(orgId)}/service-accounts/${seg(serviceAccountId)}`, {
    token,
  });
}

/** GET /collections/{collectionId}/service-accounts. The service accounts with access to a collection. */
export function listCollectionServiceAccounts(
  token: string,
  collectionId: PathId,
): Promise<unknown> {
  return call('GET', `/collections/${seg(collectionId)}/service-accounts`, { token });
}

/** POST /collections/{collectionId}/service-accounts. Gives a service account access to a collection. */
export function addCollectionServiceAccount(
  token: string,
  collectionId: PathId,
  body: Body,
): Promise<unknown> {
  return call('POST', `/collections/${seg(collectionId)}/service-accounts`, { token, body });
}

/** PATCH /collections/{collectionId}/service-accounts/{serviceAccountId}. Changes a service account's access level. */
export function updateCollectionServiceAccount(
  token: string,
  collectionId: PathId,
  serviceAccountId: PathId,
  body: Body,
): Promise<unknown> {
  return call(
    'PATCH',
    `/collections/${seg(collectionId)}/service-accounts/${seg(serviceAccountId)}`,
    { token, body },
  );
}

/** DELETE /collections/{collectionId}/service-accounts/{serviceAccountId}. Removes a service account; the body carries the rotation bundle. */
export function removeCollectionServiceAccount(
  token: string,
  collectionId: PathId,
  serviceAccountId: PathId,
  body: Body,
): Promise<unknown> {
  return call(
    'DELETE',
    `/collections/${seg(collectionId)}/service-accounts/${seg(serviceAccountId)}`,
    { token, body },
  );
}
