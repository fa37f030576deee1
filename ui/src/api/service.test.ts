// The API client against the real reference service on loopback, the way the screens use it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import {
  deriveKeys,
  exportPublicKeyB64,
  generateKeyPair,
  openText,
  sealText,
  type DerivedKeys,
} from '@/crypto';
import * as api from './index';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from './referenceService';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('API client against the reference service');

const PASSWORD = 'correct horse battery staple';
const EMAIL = 'zoë+api@example.com';

type Data<T> = { data: T };

describe.skipIf(!binary)('API client against the reference service', () => {
  let service: ReferenceService;
  let keys: DerivedKeys;
  let token: string;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    service.createAccount(EMAIL, PASSWORD, { verified: true });
  });
  afterAll(() => service?.stop());
  beforeEach(() => installBridge(createFakeBridge({ apiUrl: service.apiUrl })));

  async function signIn(): Promise<string> {
    const params = (await api.kdfParams(EMAIL)) as { salt: string; kdf_iterations: number };
    keys = await deriveKeys(PASSWORD, params.salt, params.kdf_iterations);
    const answer = (await api.login({ email: EMAIL, auth_key_hash: keys.authKey })) as {
      token: string;
      user: { email: string };
    };
    expect(answer.user.email).toBe(EMAIL);
    return answer.token;
  }

  it('signs in with the derived key and reads the user record', async () => {
    token = await signIn();
    expect(await api.me(token)).toMatchObject({ email: EMAIL });
  });

  it('refuses a wrong key with the service sentence and its status', async () => {
    const wrong = await deriveKeys('not the password', 'salt', 1000);
    const error = await api
      .login({ email: EMAIL, auth_key_hash: wrong.authKey })
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(api.ApiError);
    expect((error as api.ApiError).status).toBeGreaterThanOrEqual(400);
    expect((error as api.ApiError).message).toMatch(/\.$/);
  });

  it('stores, reads, updates and archives a sealed item', async () => {
    const payload = JSON.stringify({ name: 'Mail', password: 'hunter2' });
    const sealed = await sealText(payload, keys.encKey);
    const created = (await api.createItem(token, { type: 'login', ...sealed })) as Data<{
      id: string | number;
    }>;
    const id = created.data.id;

    const list = (await api.listItems(token)) as Data<{ id: string | number }[]>;
    expect(list.data.map((r) => r.id)).toContain(id);

    const resealed = await sealText(JSON.stringify({ name: 'Mail 2' }), keys.encKey);
    await api.updateItem(token, id, { ...resealed, name: 'Mail 2', domain: undefined });
    const fetched = (await api.getItem(token, id)) as Data<{
      ciphertext: string;
      iv: string;
      archived_at: string | null;
    }>;
    expect(await openText(fetched.data.ciphertext, fetched.data.iv, keys.encKey)).toBe(
      '{"name":"Mail 2"}',
    );
    expect(fetched.data.archived_at).toBeNull();

    await api.toggleArchiveItem(token, id);
    const archived = (await api.getItem(token, id)) as Data<{ archived_at: string | null }>;
    expect(archived.data.archived_at).not.toBeNull();
  });

  it('looks up a public key by an address that needs percent-encoding', async () => {
    const pair = await generateKeyPair();
    const publicKey = await exportPublicKeyB64(pair.publicKey);
    const sealedPrivate = await sealText('private key text', keys.encKey);
    await api.saveKeyPair(token, {
      public_key: publicKey,
      wrapped_private_key: sealedPrivate.ciphertext,
      wrapped_private_key_iv: sealedPrivate.iv,
    });
    const found = (await api.lookupPublicKey(token, EMAIL)) as Data<{ public_key: string }>;
    expect(found.data.public_key).toBe(publicKey);
  });

  it('ends the session on logout: the token stops working', async () => {
    await api.logout(token);
    const error = await api.me(token).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(api.ApiError);
    expect((error as api.ApiError).status).toBe(401);
  });
});
