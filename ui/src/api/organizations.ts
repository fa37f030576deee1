// Organizations and their members.
import { call, type Body, type PathId, seg } from './endpoint';

/** POST /organizations. Creates an organization. */
export function createOrganization(token: string, body: Body): Promise<unknown> {
  return call('POST', '/organizations', { token, body });
}

/** GET /organizations. The user's organizations. */
export function listOrganizations(token: string): Promise<unknown> {
  return call('GET', '/organizations', { token });
}

/** POST /organizations/{orgId}/claim. Finishes setting up a pending organization with its keys. */
export function claimOrganization(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/claim`, { token, body });
}

/** GET /organizations/{orgId}. One organization. */
export function getOrganization(token: string, orgId: PathId): Promise<unknown> {
  return call('GET', `/organizations/${seg(orgId)}`, { token });
}

/** PATCH /organizations/{orgId}. Changes an organization. */
export function updateOrganization(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('PATCH', `/organizations/${seg(orgId)}`, { token, body });
}

/** DELETE /organizations/{orgId}. Deletes an organization. */
export function deleteOrganization(token: string, orgId: PathId): Promise<unknown> {
  return call('DELETE', `/organizations/${seg(orgId)}`, { token });
}

/** GET /organizations/{orgId}/members. An organization's members. */
export function listOrganizationMembers(token: string, orgId: PathId): Promise<unknown> {
  return call('GET', `/organizations/${seg(orgId)}/members`, { token });
}

/** POST /organizations/{orgId}/members. Adds a member to an organization. */
export function addOrganizationMember(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/members`, { token, body });
}

/** PATCH /organizations/{orgId}/members/{userId}. Changes a member's role. */
export function updateOrganizationMember(
  token: string,
  orgId: PathId,
  userId: PathId,
  body: Body,
): Promise<unknown> {
  return call('PATCH', `/organizations/${seg(orgId)}/members/${seg(userId)}`, { token, body });
}

/** DELETE /organizations/{orgId}/members/{userId}. Removes a member from an organization. */
export function removeOrganizationMember(
  token: string,
  orgId: PathId,
  userId: PathId,
): Promise<unknown> {
  return call('DELETE', `/organizations/${seg(orgId)}/members/${seg(userId)}`, { token });
}

/** POST /organizations/{orgId}/leave. Leaves an organization. */
export function leaveOrganization(token: string, orgId: PathId): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/leave`, { token });
}

/** POST /organizations/{orgId}/transfer-ownership. Hands the organization to another member. */
export function transferOwnership(token: string, orgId: PathId, body: Body): Promise<unknown> {
  return call('POST', `/organizations/${seg(orgId)}/transfer-ownership`, { token, body });
}
