// The account keys and random 256-bit keys.
import { buffer, randomBytes, utf8 } from './bytes';
import { decodeBase64, encodeBase64 } from './encoding';

export const DEFAULT_KDF_ITERATIONS = 600000;

export interface DerivedKeys {
  /** AES-GCM 256-bit key, exportable; never leaves the machine. */
  encKey: CryptoKey;
  /** Base64 of 32 bytes; the only derived value ever sent to the service. */
  authKey: string;
}

/**
 * PBKDF2-HMAC-SHA-256 over the UTF-8 password and salt (both exactly as given: the salt text is
 * never base64-decoded), 64 bytes: the first half becomes the encryption key, the second half the
 * authentication key. WebCrypto runs the rounds off the page's thread, so the page stays responsive.
 */
export async function deriveKeys(
  password: string,
  salt: string,
  iterations: number = DEFAULT_KDF_ITERATIONS,
): Promise<DerivedKeys> {
  const base = await crypto.subtle.importKey('raw', utf8(password), 'PBKDF2', false, [
    'deriveBits',
  ]);
  const bits = new Uint8Array(
    await crypto.subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: utf8(salt), iterations },
      base,
      512,
    ),
  );
  try {
    const encKey = await crypto.subtle.importKey('raw', bits.slice(0, 32), 'AES-GCM', true, [
      'encrypt',
      'decrypt',
    ]);
    return { encKey, authKey: encodeBase64(bits.subarray(32)) };
  } finally {
    bits.fill(0);
  }
}

/** 32 bytes from the secure random source, as 44-character base64 text. */
export function randomKeyB64(): string {
  return encodeBase64(randomBytes(32));
}

/** A random key's base64 text as an AES-GCM key for encrypt and decrypt, not exportable. */
export function importKeyB64(keyB64: string): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', buffer(decodeBase64(keyB64)), 'AES-GCM', false, [
    'encrypt',
    'decrypt',
  ]);
}

/** The raw bytes of an exportable AES key (the derived encryption key) as base64 text. */
export async function exportKeyB64(key: CryptoKey): Promise<string> {
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', key));
  try {
    return encodeBase64(raw);
  } finally {
    raw.fill(0);
  }
}

/**
 * An AES-GCM key of its own for one use of the encryption key, by HKDF-SHA-256 with `label` as
 * the info: what it seals cannot be opened with the encryption key, nor the encryption key be
 * learned from it. Not exportable.
 */
export async function deriveLabelledKey(encKey: CryptoKey, label: string): Promise<CryptoKey> {
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', encKey));
  try {
    const base = await crypto.subtle.importKey('raw', raw, 'HKDF', false, ['deriveKey']);
    return await crypto.subtle.deriveKey(
      { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: utf8(label) },
      base,
      { name: 'AES-GCM', length: 256 },
      false,
      ['encrypt', 'decrypt'],
    );
  } finally {
    raw.fill(0);
  }
}
