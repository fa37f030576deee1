// The device's organization keys, in local storage under `orvelle.organizations`. The key of each
// entry is stored sealed under the encryption key (compact JSON of `ciphertext`, `iv`); the other
// fields are in the clear. Entries are never removed: leaving or losing an organization keeps its
// entry, so a later invitation to the same organization simply replaces it.
import { openText, parseSealedJson, sealToJson } from '@/crypto';

export const ORGANIZATION_CACHE_KEY = 'orvelle.organizations';

export interface OrganizationCacheEntry {
  orgId: string;
  name: string;
  role: string;
  /** The organization key's base64 text: in the clear in memory, sealed in storage. */
  orgVaultKeyB64: string;
  /** When this device wrote the entry, ISO 8601 UTC with milliseconds. */
  joinedAt: string;
}

function isEntry(value: unknown): value is OrganizationCacheEntry {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.orgId === 'string' &&
    typeof v.name === 'string' &&
    typeof v.orgVaultKeyB64 === 'string' &&
    typeof v.joinedAt === 'string'
  );
}

/** Every entry as stored (keys sealed); unreadable storage counts as empty. */
export function readOrganizationCache(): OrganizationCacheEntry[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(ORGANIZATION_CACHE_KEY) ?? '');
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

function writeOrganizationCache(entries: readonly OrganizationCacheEntry[]): void {
  localStorage.setItem(ORGANIZATION_CACHE_KEY, JSON.stringify(entries));
}

/** The entries newest first. */
export function listCachedOrganizations(): OrganizationCacheEntry[] {
  return readOrganizationCache().sort((a, b) =>
    a.joinedAt < b.joinedAt ? 1 : a.joinedAt > b.joinedAt ? -1 : 0,
  );
}

/**
 * The cached key of an organization, or null when there is no entry or its key does not open
 * with this encryption key (another account's entry, or one from before a password change).
 * An older entry that holds the key in the clear is read as it is.
 */
export async function cachedOrganizationKey(
  orgId: string,
  encKey: CryptoKey,
): Promise<string | null> {
  const entry = readOrganizationCache().find((e) => e.orgId === orgId);
  if (!entry) return null;
  const sealed = parseSealedJson(entry.orgVaultKeyB64);
  if (!sealed) return entry.orgVaultKeyB64;
  try {
    return await openText(sealed.ciphertext, sealed.iv, encKey);
  } catch {
    return null;
  }
}

/** The name this device knows an organization by, or null without an entry. */
export function cachedOrganizationName(orgId: string): string | null {
  return readOrganizationCache().find((e) => e.orgId === orgId)?.name ?? null;
}

/**
 * Stores an entry (its key given in the clear) with the key sealed, replacing any entry of the
 * same organization; `joinedAt` is now. Returns the entry as held in memory.
 */
export async function rememberOrganization(
  entry: Omit<OrganizationCacheEntry, 'joinedAt'>,
  encKey: CryptoKey,
): Promise<OrganizationCacheEntry> {
  const sealed = await sealToJson(entry.orgVaultKeyB64, encKey);
  const joinedAt = new Date().toISOString();
  const stored: OrganizationCacheEntry = {
    ...entry,
    orgVaultKeyB64: sealed,
    joinedAt,
  };
  // Read after sealing: nothing asynchronous runs between reading and writing the array.
  writeOrganizationCache([
    ...readOrganizationCache().filter((e) => e.orgId !== entry.orgId),
    stored,
  ]);
  return { ...entry, joinedAt };
}

/** After a rename: the entry's title and the links made from it carry the new name. */
export function renameCachedOrganization(orgId: string, name: string): void {
  const entries = readOrganizationCache();
  if (!entries.some((e) => e.orgId === orgId)) return;
  writeOrganizationCache(entries.map((e) => (e.orgId === orgId ? { ...e, name } : e)));
}
