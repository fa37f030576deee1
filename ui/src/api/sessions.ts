// Sign-in sessions of the account.
import { call, type PathId, seg } from './endpoint';

/** GET /sessions. The active sessions of the account. */
export function listSessions(token: string): Promise<unknown> {
  return call('GET', '/sessions', { token });
}

/** GET /sessions/previous. Ended sessions of the account. */
export function listPreviousSessions(token: string): Promise<unknown> {
  return call('GET', '/sessions/previous', { token });
}

/** DELETE /sessions/{sessionId}. Signs one session out. */
export function revokeSession(token: string, sessionId: PathId): Promise<unknown> {
  return call('DELETE', `/sessions/${seg(sessionId)}`, { token });
}

/** DELETE /sessions/other. Signs every other session out. */
export function revokeOtherSessions(token: string): Promise<unknown> {
  return call('DELETE', '/sessions/other', { token });
}
