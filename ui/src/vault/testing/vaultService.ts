// Test support: a signed-in account on the reference vault service. Only tests import this file.
import { deriveKeys } from '@/crypto';
import { referenceServiceBinary, startReferenceService } from '@/testing/referenceService';

async function post(apiUrl: string, path: string, body: unknown): Promise<Record<string, unknown>> {
  const response = await fetch(`${apiUrl}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(body),
  });
  const json = (await response.json()) as Record<string, unknown>;
  if (!response.ok) throw new Error(`${path}: ${response.status} ${JSON.stringify(json)}`);
  return json;
}

export interface SignedIn {
  token: string;
  email: string;
  salt: string;
  kdfIterations: number;
  encKey: CryptoKey;
}

/** Signs in the way the client does: fetch the KDF parameters, derive the keys, log in. */
export async function signIn(apiUrl: string, email: string, password: string): Promise<SignedIn> {
  const params = await post(apiUrl, '/auth/kdf-params', { email });
  const salt = params.salt as string;
  const kdfIterations = params.kdf_iterations as number;
  const { authKey, encKey } = await deriveKeys(password, salt, kdfIterations);
  const login = await post(apiUrl, '/auth/login', { email, auth_key_hash: authKey });
  return { token: login.token as string, email, salt, kdfIterations, encKey };
}

/** One service and one signed-in account for a whole test file (key derivation is slow). */
export async function serviceWithAccount(
  email = 'jane.doe@example.com',
  password = 'correct horse battery staple',
  serviceArgs: readonly string[] = [],
) {
  const binary = referenceServiceBinary();
  if (!binary) return null;
  const service = await startReferenceService(binary, serviceArgs);
  service.createAccount(email, password, { verified: true });
  const account = await signIn(service.apiUrl, email, password);
  return { service, account, binary, password };
}

export const SERVICE_MISSING_NOTICE =
  'SKIPPED: the reference vault service is not built (set ORVELLE_VAULT_SERVICE or build ../build/server/orvelle-vault-service).';
