// The item operations against the reference vault service on loopback.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { listItems, listVaults } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { decodeBase64, randomKeyB64, importKeyB64, sealText } from '@/crypto';
import { ITEM_CHANGED, ItemChangedError } from './itemApi';
import {
  createVaultItem,
  deleteItemForever,
  loadVaultItem,
  openItemRecord,
  removeItemFromVault,
  restoreTrashedItem,
  setItemArchived,
  toggleItemArchived,
  updateVaultItem,
} from './itemRecords';
import type { VaultItem } from './vaultItem';
import { loadArchivedItems, loadVaultItems } from './vaultLoads';
import { SERVICE_MISSING_NOTICE, serviceWithAccount, type SignedIn } from '../testing/vaultService';

const setup = await serviceWithAccount();
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

describe.skipIf(!setup)('item operations against the vault service', () => {
  let account: SignedIn;
  let bridge: FakeBridge;

  beforeAll(() => {
    account = setup!.account;
    bridge = createFakeBridge({ apiUrl: setup!.service.apiUrl });
    installBridge(bridge);
  });
  afterAll(() => setup?.service.stop());

  /** The JSON body of the last request sent with the given method. */
  function lastBody(method: string): Record<string, unknown> {
    const sent = bridge.calls.filter(
      (c) => c.op === 'http_send' && (c as { method?: string }).method === method,
    );
    const body = (sent[sent.length - 1] as { body?: string }).body!;
    return JSON.parse(new TextDecoder().decode(decodeBase64(body))) as Record<string, unknown>;
  }

  it('creates items of several types and lists them in order, sealed', async () => {
    const login = await createVaultItem(account.token, account.encKey, 'login', {
      name: 'Mail ',
      username: '',
      password: 'pw',
      domain: 'mail.example',
    });
    const note = await createVaultItem(account.token, account.encKey, 'note', {
      name: 'Diary',
      notes: 'secret words',
    });
    expect(lastBody('POST')).toEqual({
      type: 'note',
      ciphertext: expect.any(String),
      iv: expect.any(String),
    });
    expect(JSON.stringify(lastBody('POST'))).not.toContain('Diary');
    expect(login).toMatchObject({
      type: 'login',
      collections: [],
      archivedAt: null,
      deletedAt: null,
    });

    const items = await loadVaultItems(account.token, account.encKey);
    const served = ((await listItems(account.token)) as { data: { id: unknown }[] }).data.map(
      (r) => r.id,
    );
    expect(items.map((i) => i.id)).toEqual(served);
    expect(served).toEqual(expect.arrayContaining([login.id, note.id]));
    expect(items.find((i) => i.id === login.id)!.data).toEqual({
      name: 'Mail ',
      username: '',
      password: 'pw',
      domain: 'mail.example',
    });
  });

  it('updates with unknown keys kept and leaves domain out when the payload has none', async () => {
    const card = await createVaultItem(account.token, account.encKey, 'card', {
      name: 'Visa',
      legacyPin: '1234',
    });
    const updated = await updateVaultItem(account.token, account.encKey, card, {
      name: 'Visa Gold',
      legacyPin: '1234',
    });
    expect(Object.keys(lastBody('PUT')).sort()).toEqual(['ciphertext', 'iv', 'name']);
    expect(updated.data).toEqual({ name: 'Visa Gold', legacyPin: '1234' });
    const reloaded = await loadVaultItem(account.token, account.encKey, card.id);
    expect(reloaded.data).toEqual({ name: 'Visa Gold', legacyPin: '1234' });

    await updateVaultItem(account.token, account.encKey, updated, {
      name: 'Visa',
      domain: '',
    });
    expect(lastBody('PUT')).toMatchObject({ name: 'Visa', domain: '' });
  });

  it('moves an item to the archive and back', async () => {
    const item = await createVaultItem(account.token, account.encKey, 'password', {
      name: 'Wifi',
      password: 'x',
    });
    await toggleItemArchived(account.token, item.id);
    expect((await loadArchivedItems(account.token, account.encKey)).map((i) => i.id)).toContain(
      item.id,
    );
    const all = await loadVaultItems(account.token, account.encKey);
    expect(all.find((i) => i.id === item.id)?.archivedAt).not.toBeNull();
    await toggleItemArchived(account.token, item.id);
    expect((await loadArchivedItems(account.token, account.encKey)).map((i) => i.id)).not.toContain(
      item.id,
    );
  });

  it('sends every write against the revision it last saw; a stale one changes nothing', async () => {
    const token = account.token;
    const vaultId = String(((await listVaults(token)) as { data: { id: unknown }[] }).data[0]!.id);
    const make = () => createVaultItem(token, account.encKey, 'login', { name: 'Seen' });
    const ifMatch = () => {
      // The last write: the vault store may be loading the list again meanwhile.
      const writes = bridge.calls.filter(
        (c) => c.op === 'http_send' && (c as { method?: string }).method !== 'GET',
      );
      const sent = writes.at(-1) as { headers: [string, string][] };
      return sent.headers.find(([name]) => name.toLowerCase() === 'if-match')?.[1];
    };
    // Each write once against what the page saw, after another device moved the item on.
    const writes: Array<[string, (seen: VaultItem) => Promise<unknown>]> = [
      ['update', (seen) => updateVaultItem(token, account.encKey, seen, { name: 'Mine' })],
      ['archive', (seen) => setItemArchived(token, seen, true)],
      ['restore', (seen) => restoreTrashedItem(token, seen)],
      ['delete for good', (seen) => deleteItemForever(token, seen)],
      ['vault removal', (seen) => removeItemFromVault(token, seen, vaultId)],
    ];
    for (const [what, run] of writes) {
      const seen = await make();
      expect(seen.revision).toBe(1);
      const theirs = await updateVaultItem(token, account.encKey, seen, { name: 'Theirs' });
      expect(theirs.revision, what).toBe(2);
      const error = await run(seen).catch((e: unknown) => e);
      expect(ifMatch(), what).toBe('1');
      expect(error, what).toBeInstanceOf(ItemChangedError);
      expect(error, what).toMatchObject({ status: 409, message: ITEM_CHANGED });
      expect((error as ItemChangedError).current, what).toMatchObject({ id: seen.id, revision: 2 });
      const now = await loadVaultItem(token, account.encKey, seen.id);
      expect(now, what).toMatchObject({ revision: 2, archivedAt: null, data: { name: 'Theirs' } });
    }
  });

  it('leaves out a record sealed under another key, and refuses to open it alone', async () => {
    const otherKey = await importKeyB64(randomKeyB64());
    const foreign = await createVaultItem(account.token, otherKey, 'login', { name: 'Not mine' });
    const items = await loadVaultItems(account.token, account.encKey);
    expect(items.map((i) => i.id)).not.toContain(foreign.id);
    await expect(loadVaultItem(account.token, account.encKey, foreign.id)).rejects.toMatchObject({
      name: 'ApiError',
      message: 'This item could not be opened.',
      status: 0,
    });
  });
});

describe('openItemRecord', () => {
  it.each([
    ['not JSON', 'not json', {}],
    ['no collections', '{"name":"a"}', { collections: undefined }],
    ['a JSON array', '[1]', {}],
  ])('yields nothing for %s', async (_name, plaintext, overrides) => {
    const key = await importKeyB64(randomKeyB64());
    const sealed = await sealText(plaintext, key);
    const record = { id: 1, type: 'login', ...sealed, collections: [], ...overrides };
    expect(await openItemRecord(record, key)).toBeNull();
  });

  it('builds an item with empty vault ids when they are absent', async () => {
    const key = await importKeyB64(randomKeyB64());
    const sealed = await sealText('{"name":"a"}', key);
    const record = {
      id: 1,
      type: 'login',
      ...sealed,
      updated_at: 'x',
      archived_at: null,
      deleted_at: null,
      revision: 4,
      collections: [{ id: 2, name: 'c', extra: 1 }],
    };
    expect(await openItemRecord(record, key)).toEqual({
      id: 1,
      type: 'login',
      updatedAt: 'x',
      vaultIds: [],
      archivedAt: null,
      deletedAt: null,
      revision: 4,
      data: { name: 'a' },
      collections: [{ id: 2, name: 'c' }],
    });
  });
});
