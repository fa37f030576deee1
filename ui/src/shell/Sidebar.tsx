import { Link, useLocation } from 'react-router-dom';
import {
  ArchiveIcon,
  BinIcon,
  BrandMark,
  ClockIcon,
  GearIcon,
  GiftIcon,
  HouseIcon,
  LockIcon,
  PeopleIcon,
  PulseIcon,
  ShareIcon,
  ShieldCheckIcon,
  Wordmark,
  type IconComponent,
} from '@/kit';
import { initialsFor } from './initials';
import { isNavEntryActive, navEntries, type NavIconName } from './navigation';

const navIcons: Record<NavIconName, IconComponent> = {
  house: HouseIcon,
  padlock: LockIcon,
  archive: ArchiveIcon,
  bin: BinIcon,
  pulse: PulseIcon,
  share: ShareIcon,
  clock: ClockIcon,
  people: PeopleIcon,
  gift: GiftIcon,
  shieldCheck: ShieldCheckIcon,
  gear: GearIcon,
};

export function Sidebar({ email }: { email: string }) {
  const { pathname } = useLocation();
  return (
    <aside className="shell-sidebar">
      <div className="shell-brand shell-sidebar-brand">
        <BrandMark width={22} height={22} />
        <Wordmark />
      </div>
      <nav className="shell-nav" aria-label="Main">
        {navEntries.map((entry) => {
          const active = isNavEntryActive(entry.path, pathname);
          const Icon = navIcons[entry.icon];
          return (
            <Link
              key={entry.path}
              to={entry.path}
              className={active ? 'shell-nav-link shell-nav-link-active' : 'shell-nav-link'}
              aria-current={active ? 'page' : undefined}
            >
              <Icon size={16} />
              <span className="shell-nav-label">{entry.label}</span>
            </Link>
          );
        })}
      </nav>
      <div className="shell-user">
        <span className="shell-user-initials" aria-hidden="true">
          {initialsFor(email)}
        </span>
        <span className="shell-user-email" title={email}>
          {email}
        </span>
      </div>
    </aside>
  );
}
