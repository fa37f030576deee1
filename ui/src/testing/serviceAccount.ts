// Test support: a signed-in account on the reference service, for feature tests that need a
// token and the encryption key. Only tests import this file.
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { deriveKeys } from '@/crypto';
import { kdfParams, login } from '@/api';

export interface TestAccount {
  token: string;
  email: string;
  encKey: CryptoKey;
}

/** Signs in the way the client does, through the API client on a fake host bridge. */
export async function signInTestAccount(
  apiUrl: string,
  email: string,
  password: string,
): Promise<TestAccount> {
  installBridge(createFakeBridge({ apiUrl }));
  const params = (await kdfParams(email)) as { salt: string; kdf_iterations: number };
  const keys = await deriveKeys(password, params.salt, params.kdf_iterations);
  const answer = (await login({ email, auth_key_hash: keys.authKey })) as { token: string };
  return { token: answer.token, email, encKey: keys.encKey };
}
