// Reading the service's organization answers into the fields the screens and the key layer use.
// Identifiers stay as the service gave them: organization ids are carried as text, user ids as
// they came (text or number), and the two are compared as text, never converted to numbers.

export type UserId = string | number;

export type Role = 'owner' | 'admin' | 'member';

export interface OrganizationSummary {
  id: string;
  name: string;
  role: string;
  memberCount: number;
  createdAt: string;
}

export interface PendingOrganization {
  id: string;
  name: string;
}

export interface MemberRecord {
  id: UserId;
  email: string;
  role: string;
  joinedAt: string | null;
  /** The member's sealed copy of the organization key; the service shows only the caller's. */
  wrappedVaultKey: string;
}

export interface OrganizationDetail {
  name: string;
  myRole: string;
}

function object(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function list(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.map(object) : [];
}

/** An organization id as text, whatever form the service gave it in. */
export function organizationId(value: unknown): string {
  return typeof value === 'number' ? String(value) : text(value);
}

export function userId(value: unknown): UserId {
  return typeof value === 'number' ? value : text(value);
}

/** True when two user ids name the same user. */
export function sameUser(a: UserId, b: UserId): boolean {
  return String(a) === String(b);
}

export function dataOf(answer: unknown): Record<string, unknown> {
  return object(object(answer).data);
}

function readSummary(value: Record<string, unknown>): OrganizationSummary {
  return {
    id: organizationId(value.id),
    name: text(value.name),
    role: text(value.role),
    memberCount: typeof value.member_count === 'number' ? value.member_count : 0,
    createdAt: text(value.created_at),
  };
}

export function readOrganizationList(answer: unknown): {
  organizations: OrganizationSummary[];
  pending: PendingOrganization[];
} {
  const body = object(answer);
  return {
    organizations: list(body.data).map(readSummary),
    pending: list(body.pending_setup).map((p) => ({
      id: organizationId(p.id),
      name: text(p.name),
    })),
  };
}

export function readMembers(answer: unknown): MemberRecord[] {
  return list(object(answer).data).map((m) => ({
    id: userId(m.id),
    email: text(m.email),
    role: text(m.role),
    joinedAt: typeof m.joined_at === 'string' && m.joined_at !== '' ? m.joined_at : null,
    wrappedVaultKey: text(m.wrapped_vault_key),
  }));
}

export function readOrganizationDetail(answer: unknown): OrganizationDetail {
  const data = dataOf(answer);
  return { name: text(data.name), myRole: text(data.my_role) };
}

const ROLE_LABELS: Record<string, string> = { owner: 'Owner', admin: 'Admin', member: 'Member' };

/** "Owner", "Admin" or "Member"; any other role is shown as it is. */
export function roleLabel(role: string): string {
  return ROLE_LABELS[role] ?? role;
}

export function isManager(role: string | null | undefined): boolean {
  return role === 'owner' || role === 'admin';
}
