// Public keys of users, looked up by e-mail address.
import { lookupPublicKey as lookupPublicKeyCall } from '@/api';
import { importPublicKeyB64 } from '@/crypto';

export interface PublicKeyLookup {
  user_id: string | number;
  public_key: string;
}

export const OWN_PUBLIC_KEY_MISMATCH =
  "The service returned a public key that doesn't match your private key, so nothing was encrypted for it.";

export async function lookupPublicKey(token: string, email: string): Promise<PublicKeyLookup> {
  const answer = (await lookupPublicKeyCall(token, email)) as { data?: Record<string, unknown> };
  const data = answer?.data ?? {};
  const userId = data.user_id;
  return {
    user_id: typeof userId === 'number' ? userId : String(userId ?? ''),
    public_key: typeof data.public_key === 'string' ? data.public_key : '',
  };
}

async function modulusAndExponent(key: CryptoKey): Promise<string> {
  const jwk = await crypto.subtle.exportKey('jwk', key);
  return `${jwk.n ?? ''}.${jwk.e ?? ''}`;
}

/** True when the public key belongs to the private key (same modulus and exponent). */
export async function publicKeyMatches(
  publicKey: CryptoKey,
  privateKey: CryptoKey,
): Promise<boolean> {
  const [pub, priv] = await Promise.all([
    modulusAndExponent(publicKey),
    modulusAndExponent(privateKey),
  ]);
  return pub === priv;
}

/**
 * The user's own public key as the service hands it out, checked against the private key before
 * anything is wrapped to it: a service that swapped it could otherwise read what is wrapped.
 */
export async function lookupOwnPublicKey(
  token: string,
  email: string,
  privateKey: CryptoKey,
): Promise<CryptoKey> {
  const found = await lookupPublicKey(token, email);
  const publicKey = await importPublicKeyB64(found.public_key);
  if (!(await publicKeyMatches(publicKey, privateKey))) throw new Error(OWN_PUBLIC_KEY_MISMATCH);
  return publicKey;
}
