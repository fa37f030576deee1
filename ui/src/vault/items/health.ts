// Password health of the home screen, counted over the active logins.
import { fieldText, isActive, type VaultItem } from './vaultItem';

export interface PasswordHealth {
  logins: number;
  weak: number;
  reused: number;
  old: number;
  atRisk: number;
  percentage: number;
}

const DAY_MS = 86_400_000;
export const OLD_AFTER_DAYS = 180;

/** Whole days since `updatedAt`, or null when it is missing or not a date. */
export function ageInDays(updatedAt: string | null, now: number): number | null {
  if (!updatedAt) return null;
  const time = Date.parse(updatedAt);
  if (Number.isNaN(time)) return null;
  return Math.floor((now - time) / DAY_MS);
}

/** `strength` gives the 0–4 score of the strength estimate. */
export function passwordHealth(
  items: readonly VaultItem[],
  strength: (password: string) => number,
  now: number = Date.now(),
): PasswordHealth {
  const logins = items.filter(
    (item) => isActive(item) && item.type === 'login' && fieldText(item.data, 'password') !== '',
  );
  const uses = new Map<string, number>();
  for (const login of logins) {
    const password = fieldText(login.data, 'password');
    uses.set(password, (uses.get(password) ?? 0) + 1);
  }
  let weak = 0;
  let reused = 0;
  let old = 0;
  let atRisk = 0;
  for (const login of logins) {
    const password = fieldText(login.data, 'password');
    const isWeak = strength(password) <= 1;
    const isReused = (uses.get(password) ?? 0) > 1;
    const age = ageInDays(login.updatedAt, now);
    const isOld = age !== null && age >= OLD_AFTER_DAYS;
    if (isWeak) weak++;
    if (isReused) reused++;
    if (isOld) old++;
    if (isWeak || isReused || isOld) atRisk++;
  }
  const counted = logins.length;
  // Math.round rounds halves up for the non-negative values met here.
  const percentage = counted === 0 ? 100 : Math.round(((counted - atRisk) / counted) * 100);
  return { logins: counted, weak, reused, old, atRisk, percentage };
}

/** The five active items changed last, newest first; items without a date come last. */
export function recentItems(items: readonly VaultItem[], count = 5): VaultItem[] {
  const stamp = (item: VaultItem) => {
    const time = item.updatedAt ? Date.parse(item.updatedAt) : NaN;
    return Number.isNaN(time) ? -Infinity : time;
  };
  return items
    .filter(isActive)
    .map((item, index) => ({ item, index, time: stamp(item) }))
    .sort((a, b) => (b.time === a.time ? a.index - b.index : b.time > a.time ? 1 : -1))
    .slice(0, count)
    .map((entry) => entry.item);
}
