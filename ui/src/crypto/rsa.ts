// RSA-OAEP (2048-bit, exponent 65537, SHA-256, no label) key pairs and key wrapping.
import { buffer } from './bytes';
import { decodeBase64, encodeBase64 } from './encoding';

const RSA_OAEP = { name: 'RSA-OAEP', hash: 'SHA-256' } as const;

export function generateKeyPair(): Promise<CryptoKeyPair> {
  return crypto.subtle.generateKey(
    { ...RSA_OAEP, modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]) },
    true,
    ['encrypt', 'decrypt'],
  );
}

/** DER SubjectPublicKeyInfo, base64. */
export async function exportPublicKeyB64(key: CryptoKey): Promise<string> {
  return encodeBase64(new Uint8Array(await crypto.subtle.exportKey('spki', key)));
}

/** DER PKCS #8, base64. */
export async function exportPrivateKeyB64(key: CryptoKey): Promise<string> {
  return encodeBase64(new Uint8Array(await crypto.subtle.exportKey('pkcs8', key)));
}

/** An imported public key may only encrypt. */
export async function importPublicKeyB64(spkiB64: string): Promise<CryptoKey> {
  try {
    return await crypto.subtle.importKey('spki', buffer(decodeBase64(spkiB64)), RSA_OAEP, true, [
      'encrypt',
    ]);
  } catch (cause) {
    throw new Error('This is not a valid RSA public key.', { cause });
  }
}

/** An imported private key may only decrypt. */
export async function importPrivateKeyB64(pkcs8B64: string): Promise<CryptoKey> {
  try {
    return await crypto.subtle.importKey('pkcs8', buffer(decodeBase64(pkcs8B64)), RSA_OAEP, true, [
      'decrypt',
    ]);
  } catch (cause) {
    throw new Error('This is not a valid RSA private key.', { cause });
  }
}

/** Base64 of the 256-byte ciphertext (344 characters). */
export async function rsaEncryptB64(bytes: Uint8Array, publicKey: CryptoKey): Promise<string> {
  const ciphertext = await crypto.subtle.encrypt(RSA_OAEP, publicKey, buffer(bytes));
  return encodeBase64(new Uint8Array(ciphertext));
}

export async function rsaDecrypt(
  ciphertextB64: string,
  privateKey: CryptoKey,
): Promise<Uint8Array> {
  try {
    const plain = await crypto.subtle.decrypt(
      RSA_OAEP,
      privateKey,
      buffer(decodeBase64(ciphertextB64)),
    );
    return new Uint8Array(plain);
  } catch (cause) {
    throw new Error('The data could not be decrypted with this private key.', { cause });
  }
}

/** RSA-encrypts a key's 32 raw bytes (not its base64 text). */
export function rsaWrapKey(keyB64: string, publicKey: CryptoKey): Promise<string> {
  return rsaEncryptB64(decodeBase64(keyB64), publicKey);
}

/** The raw key bytes from `rsaWrapKey`, back as base64 text. */
export async function rsaUnwrapKey(wrappedB64: string, privateKey: CryptoKey): Promise<string> {
  return encodeBase64(await rsaDecrypt(wrappedB64, privateKey));
}
