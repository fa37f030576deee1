// The user's RSA key pair: made by the first operation that needs it, kept by the service with
// its private key sealed under the encryption key.
import { ApiError, saveKeyPair } from '@/api';
import {
  exportPrivateKeyB64,
  exportPublicKeyB64,
  generateKeyPair,
  importPrivateKeyB64,
  openText,
  sealText,
} from '@/crypto';
import { loadUserRecord, type UserRecord } from './userRecord';

export const PRIVATE_KEY_UNREADABLE =
  "Your account's private key doesn't open with this master password. Lock the app and sign in again with your current master password.";

function hasStoredPair(me: UserRecord): boolean {
  return me.has_keypair && me.wrapped_private_key !== '' && me.wrapped_private_key_iv !== '';
}

async function openStoredPrivateKey(me: UserRecord, encKey: CryptoKey): Promise<CryptoKey> {
  let pkcs8: string;
  try {
    pkcs8 = await openText(me.wrapped_private_key, me.wrapped_private_key_iv, encKey);
  } catch (cause) {
    // Never a reason to make a new pair: everything wrapped for the old one would stop opening.
    throw new Error(PRIVATE_KEY_UNREADABLE, { cause });
  }
  return importPrivateKeyB64(pkcs8);
}

/**
 * The user's private key: the stored pair when there is one, else a new pair registered with
 * the service. When another device registered its pair first (409), that pair is used instead.
 */
export async function ensureKeyPair(
  token: string,
  me: UserRecord,
  encKey: CryptoKey,
): Promise<CryptoKey> {
  if (hasStoredPair(me)) return openStoredPrivateKey(me, encKey);

  const pair = await generateKeyPair();
  const publicKey = await exportPublicKeyB64(pair.publicKey);
  const sealed = await sealText(await exportPrivateKeyB64(pair.privateKey), encKey);
  try {
    await saveKeyPair(token, {
      public_key: publicKey,
      wrapped_private_key: sealed.ciphertext,
      wrapped_private_key_iv: sealed.iv,
    });
  } catch (error) {
    if (!(error instanceof ApiError) || error.status !== 409) throw error;
    const current = await loadUserRecord(token);
    if (!hasStoredPair(current)) throw error;
    return openStoredPrivateKey(current, encKey);
  }
  return pair.privateKey;
}
