// Emergency-access grants.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /emergency-access. Grants the user gave and grants given to the user. */
export function listEmergencyAccess(token: string): Promise<unknown> {
  return call('GET', '/emergency-access', { token });
}

/** POST /emergency-access. Names an emergency contact. */
export function grantEmergencyAccess(token: string, body: Body): Promise<unknown> {
  return call('POST', '/emergency-access', { token, body });
}

/** DELETE /emergency-access/{grantId}. Removes an emergency-access grant. */
export function revokeEmergencyAccess(token: string, grantId: PathId): Promise<unknown> {
  return call('DELETE', `/emergency-access/${seg(grantId)}`, { token });
}

/** POST /emergency-access/{grantId}/request. Asks for access to an account the user is trusted for. */
export function requestEmergencyAccess(token: string, grantId: PathId): Promise<unknown> {
  return call('POST', `/emergency-access/${seg(grantId)}/request`, { token });
}

/** GET /emergency-access/{grantId}. One emergency-access grant. */
export function getEmergencyAccess(token: string, grantId: PathId): Promise<unknown> {
  return call('GET', `/emergency-access/${seg(grantId)}`, { token });
}

/** GET /emergency-access/{grantId}/items. The granting owner's item records. */
export function listEmergencyAccessItems(token: string, grantId: PathId): Promise<unknown> {
  return call('GET', `/emergency-access/${seg(grantId)}/items`, { token });
}
