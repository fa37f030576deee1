// The security center's analysis, computed on the machine from the opened items: which logins
// are weak, reused or old, and the 0–1000 score they add up to.
import { ageInDays, fieldText, OLD_AFTER_DAYS, type VaultItem } from '../items';

export interface PasswordAudit {
  /** Logins with a password, in list order: the ones the breach check looks at. */
  counted: VaultItem[];
  weak: VaultItem[];
  reused: VaultItem[];
  old: VaultItem[];
  score: number;
}

const PENALTY = { weak: 80, reused: 60, old: 30, noRecoveryKey: 100 };

/** Every login not in the trash with a non-empty password; archived logins count too. */
export function countedLogins(items: readonly VaultItem[]): VaultItem[] {
  return items.filter(
    (item) =>
      item.deletedAt === null && item.type === 'login' && fieldText(item.data, 'password') !== '',
  );
}

export function securityScore(
  counts: { weak: number; reused: number; old: number },
  hasRecoveryKey: boolean,
): number {
  const score =
    1000 -
    counts.weak * PENALTY.weak -
    counts.reused * PENALTY.reused -
    counts.old * PENALTY.old -
    (hasRecoveryKey ? 0 : PENALTY.noRecoveryKey);
  return Math.min(1000, Math.max(0, score));
}

/** `strength` gives the 0–4 score of the strength estimate; 0 and 1 count as weak. */
export function auditPasswords(
  items: readonly VaultItem[],
  strength: (password: string) => number,
  hasRecoveryKey: boolean,
  now: number = Date.now(),
): PasswordAudit {
  const counted = countedLogins(items);
  const uses = new Map<string, number>();
  for (const login of counted) {
    const password = fieldText(login.data, 'password');
    uses.set(password, (uses.get(password) ?? 0) + 1);
  }
  const weak = counted.filter((login) => strength(fieldText(login.data, 'password')) <= 1);
  const reused = counted.filter((login) => (uses.get(fieldText(login.data, 'password')) ?? 0) > 1);
  const old = counted.filter((login) => {
    const age = ageInDays(login.updatedAt, now);
    return age !== null && age >= OLD_AFTER_DAYS;
  });
  const score = securityScore(
    { weak: weak.length, reused: reused.length, old: old.length },
    hasRecoveryKey,
  );
  return { counted, weak, reused, old, score };
}

/** "Today", "3 days ago", "1 month ago", "2 years ago"; "Unknown" without a readable date. */
export function relativeAge(updatedAt: string | null, now: number = Date.now()): string {
  const days = ageInDays(updatedAt, now);
  if (days === null) return 'Unknown';
  // A clock that runs behind the service's puts a fresh change slightly in the future.
  if (days <= 0) return 'Today';
  if (days < 30) return days === 1 ? '1 day ago' : `${days} days ago`;
  const months = Math.floor(days / 30);
  if (months < 12) return months === 1 ? '1 month ago' : `${months} months ago`;
  const years = Math.floor(months / 12);
  return years === 1 ? '1 year ago' : `${years} years ago`;
}
