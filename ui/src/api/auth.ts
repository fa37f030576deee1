// Account sign-in, keys and the user record.
import { call, type Body } from './endpoint';

/** POST /auth/kdf-params (no token). The account's salt and iteration count. */
export function kdfParams(email: string): Promise<unknown> {
  return call('POST', '/auth/kdf-params', { body: { email } });
}

/** POST /auth/login (no token). Signs in with the authentication key; answers the token and the user. */
export function login(body: Body): Promise<unknown> {
  return call('POST', '/auth/login', { body });
}

/** GET /auth/me. The signed-in user record. */
export function me(token: string): Promise<unknown> {
  return call('GET', '/auth/me', { token });
}

/** POST /auth/resend-verification. Sends the verification e-mail again. */
export function resendVerification(token: string): Promise<unknown> {
  return call('POST', '/auth/resend-verification', { token });
}

/** POST /auth/logout. Ends the session of this token at the service. */
export function logout(token: string): Promise<unknown> {
  return call('POST', '/auth/logout', { token });
}

/** POST /auth/change-password. Replaces the master password (new authentication key, salt and count). */
export function changePassword(token: string, body: Body): Promise<unknown> {
  return call('POST', '/auth/change-password', { token, body });
}

/** POST /auth/recovery/regenerate. Stores a new recovery key. */
export function regenerateRecoveryKey(token: string, body: Body): Promise<unknown> {
  return call('POST', '/auth/recovery/regenerate', { token, body });
}

/** POST /auth/travel-mode. Turns travel mode on or off. */
export function setTravelMode(token: string, body: Body): Promise<unknown> {
  return call('POST', '/auth/travel-mode', { token, body });
}

/** POST /auth/keypair. Stores the user's public key and sealed private key. */
export function saveKeyPair(token: string, body: Body): Promise<unknown> {
  return call('POST', '/auth/keypair', { token, body });
}

/** GET /users/lookup-public-key?email={email}. Another user's public key, by e-mail address. */
export function lookupPublicKey(token: string, email: string): Promise<unknown> {
  return call('GET', `/users/lookup-public-key?email=${encodeURIComponent(email)}`, { token });
}
