// Known brands of the item icon, matched by the website of a login.

export type BrandId =
  | 'github'
  | 'gitlab'
  | 'linkedin'
  | 'google'
  | 'microsoft'
  | 'apple'
  | 'amazon'
  | 'facebook'
  | 'x'
  | 'netflix'
  | 'slack'
  | 'dropbox'
  | 'spotify'
  | 'instagram'
  | 'discord'
  | 'paypal';

export interface Brand {
  id: BrandId;
  name: string;
  domain: string;
  /** A CSS colour or gradient. */
  background: string;
}

const INSTAGRAM_GRADIENT = 'linear-gradient(135deg, #FEDA75, #FA7E1E, #D62976, #962FBF, #4F5BD5)';

export const BRANDS: readonly Brand[] = [
  { id: 'github', name: 'GitHub', domain: 'github.com', background: '#181717' },
  { id: 'gitlab', name: 'GitLab', domain: 'gitlab.com', background: '#FC6D26' },
  { id: 'linkedin', name: 'LinkedIn', domain: 'linkedin.com', background: '#0A66C2' },
  { id: 'google', name: 'Google', domain: 'google.com', background: '#ffffff' },
  { id: 'microsoft', name: 'Microsoft', domain: 'microsoft.com', background: '#ffffff' },
  { id: 'apple', name: 'Apple', domain: 'apple.com', background: '#000000' },
  { id: 'amazon', name: 'Amazon', domain: 'amazon.com', background: '#131921' },
  { id: 'facebook', name: 'Facebook', domain: 'facebook.com', background: '#1877F2' },
  { id: 'x', name: 'X', domain: 'x.com', background: '#000000' },
  { id: 'netflix', name: 'Netflix', domain: 'netflix.com', background: '#000000' },
  { id: 'slack', name: 'Slack', domain: 'slack.com', background: '#ffffff' },
  { id: 'dropbox', name: 'Dropbox', domain: 'dropbox.com', background: '#0061FF' },
  { id: 'spotify', name: 'Spotify', domain: 'spotify.com', background: '#1DB954' },
  { id: 'instagram', name: 'Instagram', domain: 'instagram.com', background: INSTAGRAM_GRADIENT },
  { id: 'discord', name: 'Discord', domain: 'discord.com', background: '#5865F2' },
  { id: 'paypal', name: 'PayPal', domain: 'paypal.com', background: '#003087' },
];

/** Further domains that belong to a brand, in a fixed order. */
export const BRAND_ALIASES: readonly { domain: string; brand: BrandId }[] = [
  { domain: 'twitter.com', brand: 'x' },
  { domain: 'gmail.com', brand: 'google' },
  { domain: 'outlook.com', brand: 'microsoft' },
  { domain: 'hotmail.com', brand: 'microsoft' },
  { domain: 'live.com', brand: 'microsoft' },
  { domain: 'office.com', brand: 'microsoft' },
  { domain: 'icloud.com', brand: 'apple' },
  { domain: 'fb.com', brand: 'facebook' },
  { domain: 'meta.com', brand: 'facebook' },
];

/** True when the glyph keeps its own colours instead of being drawn in white. */
export function brandGlyphKeepsColours(brand: Brand): boolean {
  return brand.background.toLowerCase() === '#ffffff' || brand.background.includes('gradient');
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//;

/** The host name of a website as typed, lower-cased and without a leading "www.". */
export function normalizeHost(text: string): string | null {
  const trimmed = text.toLowerCase().trim();
  if (trimmed === '') return null;
  let host: string;
  try {
    host = new URL(SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`).hostname;
  } catch {
    const slash = trimmed.indexOf('/');
    host = slash >= 0 ? trimmed.slice(0, slash) : trimmed;
  }
  if (host.startsWith('www.')) host = host.slice(4);
  return host === '' ? null : host;
}

export function hostMatchesDomain(host: string, domain: string): boolean {
  const a = normalizeHost(host);
  const b = normalizeHost(domain);
  if (!a || !b) return false;
  return a === b || a.endsWith(`.${b}`);
}

interface DomainEntry {
  domain: string;
  brand: Brand;
}

function domainTable(brands: readonly Brand[], aliases: typeof BRAND_ALIASES): DomainEntry[] {
  const byId = new Map(brands.map((b) => [b.id, b]));
  const entries: DomainEntry[] = brands.map((brand) => ({ domain: brand.domain, brand }));
  for (const alias of aliases) {
    const brand = byId.get(alias.brand);
    if (brand) entries.push({ domain: alias.domain, brand });
  }
  // Array.prototype.sort is stable, so equal lengths keep the table order.
  return entries.sort((a, b) => b.domain.length - a.domain.length);
}

const DEFAULT_TABLE = domainTable(BRANDS, BRAND_ALIASES);

/** The brand of a login's website: the longest listed domain that the host falls under. */
export function brandForDomain(
  website: string,
  brands: readonly Brand[] = BRANDS,
  aliases: typeof BRAND_ALIASES = BRAND_ALIASES,
): Brand | null {
  const usual = brands === BRANDS && aliases === BRAND_ALIASES;
  if (usual && lookups.has(website)) return lookups.get(website)!;
  const host = normalizeHost(website);
  const table = usual ? DEFAULT_TABLE : domainTable(brands, aliases);
  const brand = host
    ? (table.find((entry) => hostMatchesDomain(host, entry.domain))?.brand ?? null)
    : null;
  if (usual) {
    // List rows ask for the same websites on every render; keep the answers, within bounds.
    if (lookups.size >= 5000) lookups.clear();
    lookups.set(website, brand);
  }
  return brand;
}

const lookups = new Map<string, Brand | null>();
