// Sealing and opening values with AES-GCM: a fresh 12-byte IV each time, 128-bit tag appended to
// the ciphertext, no additional data.
import { buffer, fromUtf8, randomBytes, utf8 } from './bytes';
import { decodeBase64, encodeBase64 } from './encoding';

export interface SealedBytes {
  ciphertext: Uint8Array;
  iv: Uint8Array;
}

/** A sealed value as it travels: both parts standard base64. */
export interface SealedText {
  ciphertext: string;
  iv: string;
}

export interface WrappedItemKey {
  wrappedItemKey: string;
  wrappedItemKeyIv: string;
}

export async function seal(plaintext: Uint8Array, key: CryptoKey): Promise<SealedBytes> {
  const iv = randomBytes(12);
  const ciphertext = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, buffer(plaintext));
  return { ciphertext: new Uint8Array(ciphertext), iv };
}

/** Fails when the key is wrong or the ciphertext or IV was changed. */
export async function open(
  ciphertext: Uint8Array,
  iv: Uint8Array,
  key: CryptoKey,
): Promise<Uint8Array> {
  try {
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: buffer(iv) },
      key,
      buffer(ciphertext),
    );
    return new Uint8Array(plain);
  } catch (cause) {
    throw new Error('The data could not be decrypted: the key is wrong or the data is damaged.', {
      cause,
    });
  }
}

export async function sealText(text: string, key: CryptoKey): Promise<SealedText> {
  const sealed = await seal(utf8(text), key);
  return { ciphertext: encodeBase64(sealed.ciphertext), iv: encodeBase64(sealed.iv) };
}

export async function openText(ciphertext: string, iv: string, key: CryptoKey): Promise<string> {
  return fromUtf8(await open(decodeBase64(ciphertext), decodeBase64(iv), key));
}

/**
 * Re-seals every record under the new key, all at once. If any record fails to open, the whole
 * operation fails and nothing is returned; other fields of each record are copied unchanged.
 */
export function resealAll<T extends SealedText>(
  oldKey: CryptoKey,
  newKey: CryptoKey,
  records: readonly T[],
): Promise<T[]> {
  return Promise.all(
    records.map(async (record) => {
      const text = await openText(record.ciphertext, record.iv, oldKey);
      return { ...record, ...(await sealText(text, newKey)) };
    }),
  );
}

/** Seals a key under a symmetric key as the UTF-8 bytes of its 44-character base64 text. */
export async function wrapItemKey(itemKeyB64: string, key: CryptoKey): Promise<WrappedItemKey> {
  const sealed = await sealText(itemKeyB64, key);
  return { wrappedItemKey: sealed.ciphertext, wrappedItemKeyIv: sealed.iv };
}

/** The item key's base64 text back from its wrapped form. */
export function unwrapItemKey(
  wrappedItemKey: string,
  wrappedItemKeyIv: string,
  key: CryptoKey,
): Promise<string> {
  return openText(wrappedItemKey, wrappedItemKeyIv, key);
}
