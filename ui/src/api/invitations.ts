// Invitations and referrals.
import { call, type Body } from './endpoint';

/** GET /referrals. The user's referrals and rewards. */
export function listReferrals(token: string): Promise<unknown> {
  return call('GET', '/referrals', { token });
}

/** POST /invitations. Invites someone by e-mail. */
export function sendInvitation(token: string, body: Body): Promise<unknown> {
  return call('POST', '/invitations', { token, body });
}

/** GET /invitations. Invitations the user sent. */
export function listInvitations(token: string): Promise<unknown> {
  return call('GET', '/invitations', { token });
}
