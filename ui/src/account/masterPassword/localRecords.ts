// Values this device keeps in local storage sealed under the encryption key: the links and item
// names of share links, and the organization and collection key caches. Each store is a JSON array whose
// entries hold the sealed value in one field, as compact JSON of `ciphertext` and `iv`. After a
// master password change they are re-sealed under the new key.
import { openText, parseSealedJson, sealToJson } from '@/crypto';
import { SHARE_LINKS_STORAGE_KEY } from '@/sharing';

// The organization and collection key caches are named as the key layer names them
// (`ORGANIZATION_CACHE_KEY`, `COLLECTION_CACHE_KEY` of the teams feature).
const SEALED_STORES: readonly { storageKey: string; field: string }[] = [
  { storageKey: SHARE_LINKS_STORAGE_KEY, field: 'viewUrl' },
  { storageKey: SHARE_LINKS_STORAGE_KEY, field: 'itemName' },
  { storageKey: 'orvelle.organizations', field: 'orgVaultKeyB64' },
  { storageKey: 'orvelle.collections', field: 'keyB64' },
];

function readArray(storageKey: string): unknown[] | null {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(storageKey) ?? '');
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** The field's value re-sealed under `newKey`, or null when no old key opens it. */
async function resealed(
  value: unknown,
  oldKeys: readonly CryptoKey[],
  newKey: CryptoKey,
): Promise<string | null> {
  const sealed = parseSealedJson(value);
  if (!sealed) return null;
  for (const key of oldKeys) {
    let text: string;
    try {
      text = await openText(sealed.ciphertext, sealed.iv, key);
    } catch {
      continue;
    }
    return sealToJson(text, newKey);
  }
  return null;
}

/**
 * Re-seals under `newKey` every stored value that one of `oldKeys` opens. Entries of other
 * accounts open under none of them and stay as they are. Throws when storage refuses a write.
 */
export async function resealLocalRecords(
  oldKeys: readonly CryptoKey[],
  newKey: CryptoKey,
): Promise<void> {
  for (const { storageKey, field } of SEALED_STORES) {
    const entries = readArray(storageKey);
    if (!entries) continue;
    const replaced = new Map<number, string>();
    await Promise.all(
      entries.map(async (entry, i) => {
        if (typeof entry !== 'object' || entry === null) return;
        const value = await resealed((entry as Record<string, unknown>)[field], oldKeys, newKey);
        if (value !== null) replaced.set(i, value);
      }),
    );
    if (replaced.size === 0) continue;
    // Nothing asynchronous runs from here to the write: read again and replace by content, so
    // an entry written meanwhile is kept.
    const current = readArray(storageKey) ?? [];
    const byOldValue = new Map(
      [...replaced].map(([i, value]) => [(entries[i] as Record<string, unknown>)[field], value]),
    );
    const updated = current.map((entry) => {
      if (typeof entry !== 'object' || entry === null) return entry;
      const value = byOldValue.get((entry as Record<string, unknown>)[field]);
      return value === undefined ? entry : { ...entry, [field]: value };
    });
    localStorage.setItem(storageKey, JSON.stringify(updated));
  }
}
