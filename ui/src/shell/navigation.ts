export type NavIconName =
  | 'house'
  | 'padlock'
  | 'archive'
  | 'bin'
  | 'pulse'
  | 'share'
  | 'clock'
  | 'people'
  | 'gift'
  | 'shieldCheck'
  | 'gear';

export interface NavEntry {
  path: string;
  label: string;
  icon: NavIconName;
}

/** The sidebar, top to bottom. */
export const navEntries: readonly NavEntry[] = [
  { path: '/', label: 'Home', icon: 'house' },
  { path: '/vault', label: 'Vault', icon: 'padlock' },
  { path: '/archive', label: 'Archive', icon: 'archive' },
  { path: '/trash', label: 'Trash', icon: 'bin' },
  { path: '/security', label: 'Security', icon: 'pulse' },
  { path: '/shared', label: 'Shared links', icon: 'share' },
  { path: '/sessions', label: 'Sessions', icon: 'clock' },
  { path: '/team', label: 'Team', icon: 'people' },
  { path: '/referrals', label: 'Referrals', icon: 'gift' },
  { path: '/emergency-access', label: 'Emergency access', icon: 'shieldCheck' },
  { path: '/settings', label: 'Settings', icon: 'gear' },
];

/** Routes match regardless of letter case and of a trailing slash; so does the active entry. */
export function normalisePath(path: string): string {
  const lowered = path.toLowerCase();
  const trimmed = lowered.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

/** Home is active only on "/" itself; every other entry on its path and anything below it. */
export function isNavEntryActive(entryPath: string, currentPath: string): boolean {
  const current = normalisePath(currentPath);
  if (entryPath === '/') return current === '/';
  return current === entryPath || current.startsWith(`${entryPath}/`);
}
