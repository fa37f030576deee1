// A service account's credentials, made on this device: an RSA key pair whose private key is
// sealed under a fresh secret. The secret is shown once and never sent or stored; whoever holds
// it opens the private key and, with it, the collection keys granted to the account.
import { createServiceAccount as createServiceAccountCall } from '@/api';
import {
  exportPrivateKeyB64,
  exportPublicKeyB64,
  generateKeyPair,
  importKeyB64,
  randomKeyB64,
  sealText,
} from '@/crypto';

export interface CreatedServiceAccount {
  id: number;
  name: string;
  public_key: string;
  api_key: string;
  /** Held only by the credentials dialog until it closes. */
  secret: string;
}

export interface ServiceAccountCredentials {
  body: {
    public_key: string;
    wrapped_private_key: string;
    wrapped_private_key_iv: string;
  };
  secret: string;
}

/** A fresh key pair with its private key sealed under a fresh secret. */
export async function makeServiceAccountCredentials(): Promise<ServiceAccountCredentials> {
  const pair = await generateKeyPair();
  const [publicKey, privateKey] = await Promise.all([
    exportPublicKeyB64(pair.publicKey),
    exportPrivateKeyB64(pair.privateKey),
  ]);
  const secret = randomKeyB64();
  const sealed = await sealText(privateKey, await importKeyB64(secret));
  return {
    body: {
      public_key: publicKey,
      wrapped_private_key: sealed.ciphertext,
      wrapped_private_key_iv: sealed.iv,
    },
    secret,
  };
}

export async function createServiceAccount(
  token: string,
  orgId: string,
  name: string,
): Promise<CreatedServiceAccount> {
  const { body, secret } = await makeServiceAccountCredentials();
  const answer = (await createServiceAccountCall(token, orgId, { name, ...body })) as {
    data?: Record<string, unknown>;
  };
  const data = answer?.data ?? {};
  return {
    id: Number(data.id),
    name: typeof data.name === 'string' ? data.name : name,
    public_key: typeof data.public_key === 'string' ? data.public_key : body.public_key,
    api_key: typeof data.api_key === 'string' ? data.api_key : '',
    secret,
  };
}

/** A key longer than 24 characters as its first 12, "…" and its last 8. */
export function shortKey(key: string): string {
  return key.length > 24 ? `${key.slice(0, 12)}…${key.slice(-8)}` : key;
}

/**
 * The redirect URIs of the text area: one per line, trimmed, empty lines dropped. The service
 * decides which are acceptable and says why it refuses one.
 */
export function redirectUris(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
