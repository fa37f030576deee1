// Invite links: `orvelle://join-org/{orgId}?name={name}#key={invite key}`. The key rides only in
// the fragment, which never leaves the device: the service is told the link without it.

const INVITE_LINK_BASE = 'orvelle://join-org/';

/** The name form-encoded (space as "+"), the key percent-encoded as a URI component. */
export function buildInviteLink(orgId: string, orgName: string, inviteKeyB64: string): string {
  const query = new URLSearchParams({ name: orgName }).toString();
  return `${INVITE_LINK_BASE}${encodeURIComponent(orgId)}?${query}#key=${encodeURIComponent(inviteKeyB64)}`;
}

/** The link as the service may keep it: everything before the fragment. */
export function withoutFragment(link: string): string {
  const hash = link.indexOf('#');
  return hash < 0 ? link : link.slice(0, hash);
}

/** The organization name of an opened invite link's query, or null without one. */
export function inviteName(search: string): string | null {
  const name = new URLSearchParams(search).get('name');
  return name === null || name === '' ? null : name;
}

/** The invite key of an opened invite link's fragment, or null without one. */
export function inviteKey(hash: string): string | null {
  const key = new URLSearchParams(hash.replace(/^#/, '')).get('key');
  return key === null || key === '' ? null : key;
}
