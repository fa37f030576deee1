import type { ReactElement } from 'react';
import {
  BankIcon,
  CarIcon,
  ClockIcon,
  CodeIcon,
  DatabaseIcon,
  DocumentIcon,
  EnvelopeIcon,
  FingerprintIcon,
  GiftIcon,
  GlobeIcon,
  IdentityCardIcon,
  KeyIcon,
  NarrowLockIcon,
  NoteIcon,
  PaymentCardIcon,
  PeopleIcon,
  PulseIcon,
  ServerIcon,
  ShieldCheckIcon,
  TerminalIcon,
  TreeIcon,
  WalletIcon,
  WifiIcon,
  type IconComponent,
} from '@/kit';
import { BrandGlyph } from './BrandGlyph';
import { type Brand, brandForDomain, brandGlyphKeepsColours } from './brands';
import { itemTypeInfo, typeColor, type TypeIconName } from './itemTypes';
import { fieldText, type ItemPayload } from './vaultItem';

const TYPE_ICONS: Record<TypeIconName, IconComponent> = {
  key: KeyIcon,
  note: NoteIcon,
  card: PaymentCardIcon,
  identity: IdentityCardIcon,
  padlock: NarrowLockIcon,
  document: DocumentIcon,
  clock: ClockIcon,
  envelope: EnvelopeIcon,
  code: CodeIcon,
  bank: BankIcon,
  wallet: WalletIcon,
  database: DatabaseIcon,
  car: CarIcon,
  pulse: PulseIcon,
  people: PeopleIcon,
  tree: TreeIcon,
  globe: GlobeIcon,
  gift: GiftIcon,
  terminal: TerminalIcon,
  server: ServerIcon,
  fingerprint: FingerprintIcon,
  shield: ShieldCheckIcon,
  wifi: WifiIcon,
};

/** The type's colour mixed at 16 % with transparent, for tiles and badges. */
export function typeTint(type: string): string {
  return `color-mix(in srgb, ${typeColor(type)} 16%, transparent)`;
}

/** A rounded square with the type's glyph in the type's colour. */
export function TypeTile({ type, size = 30 }: { type: string; size?: number }) {
  const Glyph = TYPE_ICONS[itemTypeInfo(type).icon];
  return (
    <span
      className="vault-tile"
      style={{ width: size, height: size, background: typeTint(type) }}
      data-type={type}
      aria-hidden="true"
    >
      <Glyph size={Math.round(size * 0.46)} color={typeColor(type)} strokeWidth={2} />
    </span>
  );
}

/** A login with a known website shows the brand's tile; everything else its type tile. */
export function ItemIcon({
  type,
  data,
  size = 30,
}: {
  type: string;
  data: ItemPayload;
  size?: number;
}) {
  const brand = type === 'login' ? brandForDomain(fieldText(data, 'domain')) : null;
  return brand ? <BrandTile brand={brand} size={size} /> : <TypeTile type={type} size={size} />;
}

function BrandTile({ brand, size }: { brand: Brand; size: number }) {
  const ink = brandGlyphKeepsColours(brand) ? '#000000' : '#ffffff';
  return (
    <span
      className="vault-tile vault-tile--brand"
      style={{ width: size, height: size, background: brand.background }}
      title={brand.name}
      data-brand={brand.id}
    >
      <BrandGlyph brand={brand.id} ink={ink} size={Math.round(size * 0.62)} />
    </span>
  );
}

// One element per icon drawn: a row that shows another item with the same icon hands React the
// same element, which it then skips. The elements hold a type or a brand, never item data.
const iconElements = new Map<string, ReactElement>();

/** What `<ItemIcon>` draws for the item, the same element whenever the icon is the same. */
export function itemIconElement(type: string, data: ItemPayload, size = 30): ReactElement {
  const brand = type === 'login' ? brandForDomain(fieldText(data, 'domain')) : null;
  const key = `${brand ? `brand:${brand.id}` : `type:${type}`}:${size}`;
  let element = iconElements.get(key);
  if (!element) {
    // Unknown type names from records are kept too, within bounds.
    if (iconElements.size >= 500) iconElements.clear();
    element = brand ? (
      <BrandTile brand={brand} size={size} />
    ) : (
      <TypeTile type={type} size={size} />
    );
    iconElements.set(key, element);
  }
  return element;
}

/** The seconds left of a one-time code as a ring that empties as the window runs out. */
export function CountdownRing({
  secondsRemaining,
  periodSeconds = 30,
}: {
  secondsRemaining: number;
  periodSeconds?: number;
}) {
  const degrees = (secondsRemaining / periodSeconds) * 360;
  return (
    <span
      className="vault-ring"
      style={{
        background: `conic-gradient(var(--totp) 0deg ${degrees}deg, color-mix(in srgb, var(--totp) 20%, transparent) ${degrees}deg 360deg)`,
      }}
      aria-label={`${secondsRemaining} seconds left`}
      role="img"
    >
      <span className="vault-ring__disc">{secondsRemaining}s</span>
    </span>
  );
}
