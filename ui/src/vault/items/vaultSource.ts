// Where the vault store gets its records: the whole list, or what changed after a cursor. The
// records are handed on exactly as the service sent them (payloads still sealed).
import { ApiError, listItems, request } from '@/api';

export interface FullList {
  records: unknown[];
  /** The list's `vault_revision`: the cursor the next changes are asked from. */
  cursor: string | null;
}

export interface Changes {
  /** Changed and new records, in the list's order. */
  records: unknown[];
  /** Ids of items deleted for good since the cursor. */
  deleted: string[];
  cursor: string;
}

export interface VaultSource {
  list(token: string): Promise<FullList>;
  /** Null when the cursor is too old to bring up to date: the whole list must be loaded again. */
  changes(token: string, cursor: string): Promise<Changes | null>;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function cursorOf(value: unknown): string | null {
  if (typeof value === 'number' && Number.isInteger(value) && value >= 0) return String(value);
  if (typeof value === 'string' && /^\d{1,18}$/.test(value)) return value;
  return null;
}

/** The vault service through the API client. */
export const serviceSource: VaultSource = {
  async list(token) {
    const answer = await listItems(token);
    const data = isObject(answer) ? answer.data : undefined;
    return {
      records: Array.isArray(data) ? data : [],
      cursor: isObject(answer) ? cursorOf(answer.vault_revision) : null,
    };
  },
  async changes(token, cursor) {
    let answer: unknown;
    try {
      answer = await request(`/vault/items?since=${encodeURIComponent(cursor)}`, {
        headers: { Authorization: `Bearer ${token}` },
      });
    } catch (error) {
      if (error instanceof ApiError && error.status === 410) return null;
      throw error;
    }
    const next = isObject(answer) ? cursorOf(answer.cursor) : null;
    if (!isObject(answer) || next === null || !Array.isArray(answer.data))
      throw new Error('The changes answer of the vault service is missing its cursor or records.');
    const deleted = Array.isArray(answer.deleted) ? answer.deleted : [];
    return {
      records: answer.data,
      deleted: deleted.filter((id) => typeof id === 'string' || typeof id === 'number').map(String),
      cursor: next,
    };
  },
};

/** A list-only source (no cursor): every sync loads the whole list. */
export function listOnlySource(fetchRecords: (token: string) => Promise<unknown[]>): VaultSource {
  return {
    list: async (token) => ({ records: await fetchRecords(token), cursor: null }),
    changes: () => Promise.resolve(null),
  };
}
