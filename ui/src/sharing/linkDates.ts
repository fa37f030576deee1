import { formatDateTime, parseDate } from '@/kit';

/** A date of the share-link table; "Never" when there is none. */
export function linkDate(value: string | null): string {
  const date = parseDate(value);
  return date ? formatDateTime(date) : 'Never';
}
