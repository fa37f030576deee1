// Account preferences and account deletion.
import { call, type Body } from './endpoint';

/** GET /preferences. The account's preferences. */
export function getPreferences(token: string): Promise<unknown> {
  return call('GET', '/preferences', { token });
}

/** PUT /preferences. Saves the account's preferences. */
export function updatePreferences(token: string, body: Body): Promise<unknown> {
  return call('PUT', '/preferences', { token, body });
}

/** GET /account/deletion-request. The pending account-deletion request, if any. */
export function getDeletionRequest(token: string): Promise<unknown> {
  return call('GET', '/account/deletion-request', { token });
}

/** POST /account/deletion-request. Asks for the account to be deleted. */
export function requestAccountDeletion(token: string, body: Body): Promise<unknown> {
  return call('POST', '/account/deletion-request', { token, body });
}

/** DELETE /account/deletion-request. Withdraws the account-deletion request. */
export function cancelDeletionRequest(token: string): Promise<unknown> {
  return call('DELETE', '/account/deletion-request', { token });
}
