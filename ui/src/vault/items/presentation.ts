// Pure text rules of the vault screens: greeting, card mask, list row lines, search.
import { formatDate, parseDate } from '@/kit';
import { SUBTITLE_KEYS } from './itemTypes';
import { fieldText, type VaultItem } from './vaultItem';

/** "Jane" for jane.doe@example.com; "there" when the address gives nothing. */
export function greetingName(email: string): string {
  const at = email.indexOf('@');
  const local = at >= 0 ? email.slice(0, at) : email;
  const first = local.split(/[._+-]/).find((piece) => piece !== '') ?? local;
  if (first === '') return 'there';
  return first.charAt(0).toUpperCase() + first.slice(1);
}

export function cardMask(cardNumber: string): string {
  const digits = cardNumber.replace(/[^0-9]/g, '');
  return digits.length >= 4 ? `•••• ${digits.slice(-4)}` : '••••';
}

/** A code shown in two groups: 123 456. */
export function splitCode(code: string): string {
  return code.length > 3 ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}

export function subtitleOf(item: Pick<VaultItem, 'data'>): string {
  for (const key of SUBTITLE_KEYS) {
    const value = fieldText(item.data, key);
    if (value !== '') return value;
  }
  return '';
}

/**
 * The second line of a list row. One-time codes come from the row's ticker (`code`); pass
 * `code` undefined to get the line without any code (the quick-search index).
 */
export function secondLine(item: Pick<VaultItem, 'type' | 'data'>, code?: string | null): string {
  if (item.type === 'totp') {
    if (code === undefined) return '';
    return code ? splitCode(code) : 'Generating…';
  }
  if (item.type === 'card') {
    const number = fieldText(item.data, 'cardNumber');
    if (number !== '') return cardMask(number);
  }
  return subtitleOf(item);
}

const SEARCH_KEYS = ['name', 'username', 'domain', 'email'] as const;

/** Lower-cased text a list search looks into: never notes or secrets. */
export function searchText(item: Pick<VaultItem, 'data'>): string {
  return SEARCH_KEYS.map((key) => item.data[key])
    .filter((value): value is string => typeof value === 'string')
    .join(' ')
    .toLowerCase();
}

export type TypeFilter = 'all' | string;

/** The same items in the same order: a caller then keeps the older array, and React sees no change. */
export function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

/** `textOf` may answer from texts made once per load. */
export function filterItems<T extends Pick<VaultItem, 'type' | 'data'>>(
  items: readonly T[],
  typeFilter: TypeFilter,
  search: string,
  textOf: (item: T) => string = searchText,
): T[] {
  const query = search.trim().toLowerCase();
  if (query === '' && typeFilter === 'all') return items as T[];
  return items.filter(
    (item) =>
      (typeFilter === 'all' || item.type === typeFilter) &&
      (query === '' || textOf(item).includes(query)),
  );
}

// List rows show dates of a few hundred days over and over; formatting one costs far more than
// looking up the day's text.
const shortDates = new Map<number, string>();

/** The date of `updatedAt` without time, in the user's locale; blank when absent or unparsable. */
export function shortDate(value: string | null, locale?: string): string {
  const date = parseDate(value);
  if (!date) return '';
  if (locale !== undefined) return formatDate(date, locale);
  const day = date.getFullYear() * 10000 + date.getMonth() * 100 + date.getDate();
  let text = shortDates.get(day);
  if (text === undefined) {
    if (shortDates.size >= 5000) shortDates.clear();
    shortDates.set(day, (text = formatDate(date)));
  }
  return text;
}
