// OAuth clients of organizations.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /organizations/{orgId}/oauth-clients. An organization's OAuth clients. */
export function listOAuthClients(token: string, orgId: PathId): Promise<unknown> {
  return call('GET', `/organizations/${seg(orgId)}/oauth-clients`, { token });
}

/** POST /organizations/{orgId}/oauth-clients. Creates an OAuth client. */
export function createOAuthClient(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/oauth-clients`, { token, body });
}

/** DELETE /organizations/{orgId}/oauth-clients/{clientId}. Deletes an OAuth client. */
export function deleteOAuthClient(
  token: string,
  orgId: PathId,
  clientId: PathId,
): Promise<unknown> {
  return call('DELETE', `/organizations/${seg(orgId)}/oauth-clients/${seg(clientId)}`, { token });
}
