// Passkeys of the account.
import { call, type Body, type PathId, seg } from './endpoint';

/** POST /passkeys/register/options. Options for creating a new passkey. */
export function passkeyRegistrationOptions(token: string): Promise<unknown> {
  return call('POST', '/passkeys/register/options', { token });
}

/** POST /passkeys/register. Stores a newly created passkey. */
export function registerPasskey(token: string, body: Body): Promise<unknown> {
  return call('POST', '/passkeys/register', { token, body });
}

/** GET /passkeys. The user's passkeys. */
export function listPasskeys(token: string): Promise<unknown> {
  return call('GET', '/passkeys', { token });
}

/** DELETE /passkeys/{passkeyId}. Removes a passkey. */
export function deletePasskey(token: string, passkeyId: PathId): Promise<unknown> {
  return call('DELETE', `/passkeys/${seg(passkeyId)}`, { token });
}
