// The user record as the key layer reads it from GET /auth/me; fetched afresh for each action.
import { me as fetchMe } from '@/api';

export interface UserRecord {
  id: string | number;
  email: string;
  has_keypair: boolean;
  wrapped_private_key: string;
  wrapped_private_key_iv: string;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Reads the fields the key layer uses; anything missing counts as empty or false. */
export function readUserRecord(value: unknown): UserRecord {
  const record =
    typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const id = record.id;
  return {
    id: typeof id === 'number' ? id : text(id),
    email: text(record.email),
    has_keypair: record.has_keypair === true,
    wrapped_private_key: text(record.wrapped_private_key),
    wrapped_private_key_iv: text(record.wrapped_private_key_iv),
  };
}

export async function loadUserRecord(token: string): Promise<UserRecord> {
  return readUserRecord(await fetchMe(token));
}
