// The device's collection keys, in local storage under `orvelle.collections`. Each key is stored
// sealed under the encryption key (compact JSON of `ciphertext`, `iv`) with the collection's key
// version, so a key replaced by a rotation elsewhere is recognised when the service refuses it.
import { openText, parseSealedJson, sealToJson } from '@/crypto';

export const COLLECTION_CACHE_KEY = 'orvelle.collections';

export interface CollectionCacheEntry {
  collectionId: number;
  organizationId: string;
  /** Sealed in storage; older entries may hold the key's base64 text itself. */
  keyB64: string;
  /** The collection's `key_version` the key belongs to; older entries have none. */
  keyVersion?: number;
}

/** A collection key in memory with the version it belongs to. */
export interface CollectionKey {
  keyB64: string;
  keyVersion: number;
}

function isEntry(value: unknown): value is CollectionCacheEntry {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.collectionId === 'number' && typeof v.keyB64 === 'string';
}

/** Every stored entry as stored; unreadable storage counts as empty. */
export function readCollectionCache(): CollectionCacheEntry[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(COLLECTION_CACHE_KEY) ?? '');
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

function writeCollectionCache(entries: readonly CollectionCacheEntry[]): void {
  localStorage.setItem(COLLECTION_CACHE_KEY, JSON.stringify(entries));
}

/**
 * The cached key of a collection, or null when there is none, it does not open with this
 * encryption key, or it carries no key version (it cannot be proven current, so the service is
 * asked again).
 */
export async function cachedCollectionKey(
  collectionId: number,
  encKey: CryptoKey,
): Promise<CollectionKey | null> {
  const entry = readCollectionCache().find((e) => e.collectionId === collectionId);
  if (!entry || typeof entry.keyVersion !== 'number') return null;
  const sealed = parseSealedJson(entry.keyB64);
  if (!sealed) return { keyB64: entry.keyB64, keyVersion: entry.keyVersion };
  try {
    return {
      keyB64: await openText(sealed.ciphertext, sealed.iv, encKey),
      keyVersion: entry.keyVersion,
    };
  } catch {
    return null;
  }
}

/** Stores the key sealed, replacing any entry of the same collection. */
export async function rememberCollectionKey(
  collectionId: number,
  organizationId: string,
  key: CollectionKey,
  encKey: CryptoKey,
): Promise<void> {
  const sealed = await sealToJson(key.keyB64, encKey);
  const entry: CollectionCacheEntry = {
    collectionId,
    organizationId,
    keyB64: sealed,
    keyVersion: key.keyVersion,
  };
  // Read after sealing: nothing asynchronous runs between reading and writing the array.
  writeCollectionCache([
    ...readCollectionCache().filter((e) => e.collectionId !== collectionId),
    entry,
  ]);
}

export function forgetCollectionKey(collectionId: number): void {
  writeCollectionCache(readCollectionCache().filter((e) => e.collectionId !== collectionId));
}
