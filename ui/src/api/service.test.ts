// The API client against the real reference service on loopback, the way the screens use it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { deriveKeys, openText, sealText, type DerivedKeys } from '@/crypto';
import * as api from './index';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';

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

  it('creates, renames and deletes a vault', async () => {
    type Vault = { id: string | number; name: string };
    const names = async () =>
      ((await api.listVaults(token)) as Data<Vault[]>).data.map((v) => v.name);
    await api.createVault(token, { name: 'Travel' });
    const created = ((await api.listVaults(token)) as Data<Vault[]>).data.find(
      (v) => v.name === 'Travel',
    );
    expect(created).toBeDefined();
    await api.renameVault(token, created!.id, { name: 'Trips' });
    expect(await names()).toContain('Trips');
    await api.deleteVault(token, created!.id);
    expect(await names()).not.toContain('Trips');
  });

  it('ends the session on logout: the token stops working', async () => {
    await api.logout(token);
    const error = await api.me(token).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(api.ApiError);
    expect((error as api.ApiError).status).toBe(401);
  });
});
