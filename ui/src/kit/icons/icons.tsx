import type { ReactNode } from 'react';
import { Icon, type IconProps } from './Icon';

export type IconComponent = ((props: IconProps) => ReactNode) & { displayName: string };

function lineIcon(name: string, glyph: ReactNode): IconComponent {
  const component = (props: IconProps) => <Icon {...props}>{glyph}</Icon>;
  component.displayName = name;
  return component;
}

const GEAR_OUTLINE =
  'M10.21 4.82L10.5 2.52L13.5 2.52L13.79 4.82A7.4 7.4 0 0 1 15.81 5.66L17.64 4.23L19.77 6.36' +
  'L18.34 8.19A7.4 7.4 0 0 1 19.18 10.21L21.48 10.5L21.48 13.5L19.18 13.79A7.4 7.4 0 0 1 ' +
  '18.34 15.81L19.77 17.64L17.64 19.77L15.81 18.34A7.4 7.4 0 0 1 13.79 19.18L13.5 21.48' +
  'L10.5 21.48L10.21 19.18A7.4 7.4 0 0 1 8.19 18.34L6.36 19.77L4.23 17.64L5.66 15.81A7.4 7.4 ' +
  '0 0 1 4.82 13.79L2.52 13.5L2.52 10.5L4.82 10.21A7.4 7.4 0 0 1 5.66 8.19L4.23 6.36L6.36 4.23' +
  'L8.19 5.66A7.4 7.4 0 0 1 10.21 4.82Z';

export const HouseIcon = lineIcon(
  'HouseIcon',
  <>
    <path d="M3 10.5 12 3l9 7.5" />
    <path d="M5 9v11a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9" />
  </>,
);

export const LockIcon = lineIcon(
  'LockIcon',
  <>
    <rect x="4" y="10" width="16" height="11" rx="2" />
    <path d="M8 10V7a4 4 0 0 1 8 0v3" />
    <path d="M12 14.5v2.5" />
  </>,
);

export const ArchiveIcon = lineIcon(
  'ArchiveIcon',
  <>
    <rect x="3" y="4" width="18" height="5" rx="1" />
    <path d="M5 9v10a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V9" />
    <path d="M10 13h4" />
  </>,
);

export const BinIcon = lineIcon(
  'BinIcon',
  <>
    <path d="M4 7h16" />
    <path d="M9 7V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V7" />
    <path d="M6 7l.9 12.1A2 2 0 0 0 8.9 21h6.2a2 2 0 0 0 2-1.9L18 7" />
    <path d="M10 11v6M14 11v6" />
  </>,
);

export const PulseIcon = lineIcon('PulseIcon', <path d="M3 12h4l2.5-6 5 12 2.5-6h4" />);

export const ShareIcon = lineIcon(
  'ShareIcon',
  <>
    <circle cx="18" cy="5" r="2.5" />
    <circle cx="6" cy="12" r="2.5" />
    <circle cx="18" cy="19" r="2.5" />
    <path d="M8.2 10.7l7.6-4.4M8.2 13.3l7.6 4.4" />
  </>,
);

export const ClockIcon = lineIcon(
  'ClockIcon',
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3 2" />
  </>,
);

export const PeopleIcon = lineIcon(
  'PeopleIcon',
  <>
    <circle cx="9" cy="8" r="3.5" />
    <path d="M2.5 20a6.5 6.5 0 0 1 13 0" />
    <path d="M16 4.6a3.5 3.5 0 0 1 0 6.8" />
    <path d="M18 14.2a6.5 6.5 0 0 1 3.5 5.8" />
  </>,
);

export const GiftIcon = lineIcon(
  'GiftIcon',
  <>
    <rect x="3" y="7.5" width="18" height="4" rx="1" />
    <path d="M4.5 11.5V20a1 1 0 0 0 1 1h13a1 1 0 0 0 1-1v-8.5" />
    <path d="M12 7.5V21" />
    <path d="M12 7.5C10.5 4.5 7 4 7 6s3 1.5 5 1.5zM12 7.5c1.5-3 5-3.5 5-1.5s-3 1.5-5 1.5z" />
  </>,
);

export const ShieldCheckIcon = lineIcon(
  'ShieldCheckIcon',
  <>
    <path d="M12 3l7.5 3v5.5c0 4.5-3.2 8.2-7.5 9.5-4.3-1.3-7.5-5-7.5-9.5V6z" />
    <path d="M9 12l2 2 4-4" />
  </>,
);

export const GearIcon = lineIcon(
  'GearIcon',
  <>
    <path d={GEAR_OUTLINE} />
    <circle cx="12" cy="12" r="3" />
  </>,
);

export const SearchIcon = lineIcon(
  'SearchIcon',
  <>
    <circle cx="11" cy="11" r="6.5" />
    <path d="M16 16l4.5 4.5" />
  </>,
);

export const SignOutIcon = lineIcon(
  'SignOutIcon',
  <>
    <path d="M10 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h4" />
    <path d="M15 8l4 4-4 4" />
    <path d="M19 12H9" />
  </>,
);

export const PlusIcon = lineIcon('PlusIcon', <path d="M12 5v14M5 12h14" />);

export const ArrowLeftIcon = lineIcon(
  'ArrowLeftIcon',
  <>
    <path d="M19 12H5" />
    <path d="M11 6l-6 6 6 6" />
  </>,
);

export const ChevronRightIcon = lineIcon('ChevronRightIcon', <path d="M9 6l6 6-6 6" />);

export const CopyIcon = lineIcon(
  'CopyIcon',
  <>
    <rect x="9" y="9" width="11" height="11" rx="2" />
    <path d="M15 9V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h3" />
  </>,
);

export const RefreshIcon = lineIcon(
  'RefreshIcon',
  <>
    <path d="M19.5 10A8 8 0 0 0 5.3 7.5L4 9" />
    <path d="M4 4.5V9h4.5" />
    <path d="M4.5 14a8 8 0 0 0 14.2 2.5L20 15" />
    <path d="M20 19.5V15h-4.5" />
  </>,
);

export const ExternalLinkIcon = lineIcon(
  'ExternalLinkIcon',
  <>
    <path d="M14 4h6v6" />
    <path d="M20 4l-9 9" />
    <path d="M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4" />
  </>,
);

export const CloseIcon = lineIcon('CloseIcon', <path d="M6 6l12 12M18 6 6 18" />);

export const SparklesIcon = lineIcon(
  'SparklesIcon',
  <>
    <path d="M10 4c.6 4.2 2.8 6.4 7 7-4.2.6-6.4 2.8-7 7-.6-4.2-2.8-6.4-7-7 4.2-.6 6.4-2.8 7-7z" />
    <path d="M18.5 2.5v4M16.5 4.5h4" />
    <path d="M18.5 16.5v4M16.5 18.5h4" />
  </>,
);

export const FingerprintIcon = lineIcon(
  'FingerprintIcon',
  <>
    <path d="M5 12a7 7 0 0 1 14 0v1.5c0 1.5-.2 3-.6 4.3" />
    <path d="M5 15c0 1.8.4 3.3 1.1 4.6" />
    <path d="M8.5 12a3.5 3.5 0 0 1 7 0v1.5c0 2.5-.5 4.5-1.5 6.5" />
    <path d="M12 12v1.5c0 3-1 5.5-2.5 7.5" />
    <path d="M7.5 4.2A8.9 8.9 0 0 1 12 3a8.9 8.9 0 0 1 4.5 1.2" />
  </>,
);

export const KeyIcon = lineIcon(
  'KeyIcon',
  <>
    <circle cx="8" cy="15.5" r="4" />
    <path d="M10.9 12.6 20 3.5" />
    <path d="M17 6.5l2.5 2.5M14.5 9l2 2" />
  </>,
);

export const NarrowLockIcon = lineIcon(
  'NarrowLockIcon',
  <>
    <rect x="6" y="11" width="12" height="10" rx="2" />
    <path d="M9 11V7a3 3 0 0 1 6 0v4" />
    <path d="M12 15v2" />
  </>,
);

export const PaymentCardIcon = lineIcon(
  'PaymentCardIcon',
  <>
    <rect x="2.5" y="5" width="19" height="14" rx="2" />
    <path d="M2.5 10h19" />
    <path d="M6 15h4" />
  </>,
);

export const IdentityCardIcon = lineIcon(
  'IdentityCardIcon',
  <>
    <rect x="2.5" y="5" width="19" height="14" rx="2" />
    <circle cx="8.5" cy="10.5" r="2" />
    <path d="M5.5 16a3 3 0 0 1 6 0" />
    <path d="M14 10h4M14 14h4" />
  </>,
);

export const NoteIcon = lineIcon(
  'NoteIcon',
  <>
    <rect x="5" y="3" width="14" height="18" rx="2" />
    <path d="M9 8h6M9 12h6M9 16h4" />
  </>,
);

export const DocumentIcon = lineIcon(
  'DocumentIcon',
  <>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5" />
  </>,
);

export const CodeIcon = lineIcon(
  'CodeIcon',
  <>
    <path d="M8 7l-5 5 5 5" />
    <path d="M16 7l5 5-5 5" />
  </>,
);

export const BankIcon = lineIcon(
  'BankIcon',
  <>
    <path d="M3 9.5 12 4l9 5.5z" />
    <path d="M6 12.5v5M10 12.5v5M14 12.5v5M18 12.5v5" />
    <path d="M3 20.5h18" />
  </>,
);

export const WalletIcon = lineIcon(
  'WalletIcon',
  <>
    <rect x="3" y="6.5" width="18" height="14" rx="2" />
    <path d="M16.5 6.5V4.8a1 1 0 0 0-1.3-1L5 6.5" />
    <path d="M21 11h-4a2 2 0 0 0 0 4h4" />
  </>,
);

export const DatabaseIcon = lineIcon(
  'DatabaseIcon',
  <>
    <ellipse cx="12" cy="6" rx="7" ry="3" />
    <path d="M5 6v12c0 1.7 3.1 3 7 3s7-1.3 7-3V6" />
    <path d="M5 12c0 1.7 3.1 3 7 3s7-1.3 7-3" />
  </>,
);

export const CarIcon = lineIcon(
  'CarIcon',
  <>
    <path d="M5 17H4a1 1 0 0 1-1-1v-3l2.1-5.2A2 2 0 0 1 7 6.5h10a2 2 0 0 1 1.9 1.3L21 13v3a1 1 0 0 1-1 1h-1" />
    <path d="M3 13h18" />
    <path d="M9 17h6" />
    <circle cx="7" cy="17" r="2" />
    <circle cx="17" cy="17" r="2" />
  </>,
);

export const EnvelopeIcon = lineIcon(
  'EnvelopeIcon',
  <>
    <rect x="3" y="5" width="18" height="14" rx="2" />
    <path d="M3.5 6.5 12 13l8.5-6.5" />
  </>,
);

export const TreeIcon = lineIcon(
  'TreeIcon',
  <>
    <path d="M12 3 6.5 10.5h3L5 17h14l-4.5-6.5h3z" />
    <path d="M12 17v4" />
  </>,
);

export const TerminalIcon = lineIcon(
  'TerminalIcon',
  <>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M7 9l3 3-3 3" />
    <path d="M13 15h4" />
  </>,
);

export const ServerIcon = lineIcon(
  'ServerIcon',
  <>
    <rect x="3" y="4" width="18" height="7" rx="1.5" />
    <rect x="3" y="13" width="18" height="7" rx="1.5" />
    {/* The two status lights are drawn a little heavier than the lines. */}
    <path d="M7 7.5h.01M7 16.5h.01" strokeWidth={2.5} />
  </>,
);

export const GlobeIcon = lineIcon(
  'GlobeIcon',
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M3 12h18" />
    <path d="M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z" />
  </>,
);

export const WifiIcon = lineIcon(
  'WifiIcon',
  <>
    <path d="M2.5 9a13.5 13.5 0 0 1 19 0" />
    <path d="M5.5 12.5a9 9 0 0 1 13 0" />
    <path d="M8.5 16a4.5 4.5 0 0 1 7 0" />
    <path d="M12 19.5h.01" />
  </>,
);

/** The whole set by role, in the order the navigation and the item types use them. */
export const ICONS = {
  house: HouseIcon,
  lock: LockIcon,
  archive: ArchiveIcon,
  bin: BinIcon,
  pulse: PulseIcon,
  share: ShareIcon,
  clock: ClockIcon,
  people: PeopleIcon,
  gift: GiftIcon,
  shieldCheck: ShieldCheckIcon,
  gear: GearIcon,
  search: SearchIcon,
  signOut: SignOutIcon,
  plus: PlusIcon,
  arrowLeft: ArrowLeftIcon,
  chevronRight: ChevronRightIcon,
  copy: CopyIcon,
  refresh: RefreshIcon,
  externalLink: ExternalLinkIcon,
  close: CloseIcon,
  sparkles: SparklesIcon,
  fingerprint: FingerprintIcon,
  key: KeyIcon,
  narrowLock: NarrowLockIcon,
  paymentCard: PaymentCardIcon,
  identityCard: IdentityCardIcon,
  note: NoteIcon,
  document: DocumentIcon,
  code: CodeIcon,
  bank: BankIcon,
  wallet: WalletIcon,
  database: DatabaseIcon,
  car: CarIcon,
  envelope: EnvelopeIcon,
  tree: TreeIcon,
  terminal: TerminalIcon,
  server: ServerIcon,
  globe: GlobeIcon,
  wifi: WifiIcon,
} satisfies Record<string, IconComponent>;

export type IconName = keyof typeof ICONS;
