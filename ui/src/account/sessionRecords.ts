// Sign-in sessions as the service lists them, and how their dates read.
import { formatDateTime, parseDate } from '@/kit';

export interface SessionRecord {
  id: string;
  device_name: string;
  user_agent: string;
  ip_address: string;
  last_active_at: string;
  ended_at: string;
  is_current: boolean;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The `data` array of a list answer; rows without an id are left out, other gaps read as empty. */
export function readSessions(answer: unknown): SessionRecord[] {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return [];
  return data.flatMap((value: unknown) => {
    if (typeof value !== 'object' || value === null) return [];
    const row = value as Record<string, unknown>;
    const id = typeof row.id === 'number' ? String(row.id) : text(row.id);
    if (id === '') return [];
    return [
      {
        id,
        device_name: text(row.device_name),
        user_agent: text(row.user_agent),
        ip_address: text(row.ip_address),
        last_active_at: text(row.last_active_at),
        ended_at: text(row.ended_at),
        is_current: row.is_current === true,
      },
    ];
  });
}

/** "Jan 5, 2025, 3:07 PM" in the user's locale; "Never" when empty; as given when it does not parse. */
export function sessionDate(value: string): string {
  if (value === '') return 'Never';
  const date = parseDate(value);
  return date ? formatDateTime(date) : value;
}
