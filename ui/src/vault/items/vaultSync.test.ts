// Catching up with another device against the reference vault service: a second session of the
// same account changes items, and the store, asking only for what changed, ends up holding
// exactly what the service holds, item by item and in the list's order.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { sealText } from '@/crypto';
import { openItemRecord } from './itemRecords';
import { VaultStore } from './vaultStore';
import { serviceSource, type VaultSource } from './vaultSource';
import { SERVICE_MISSING_NOTICE, serviceWithAccount, signIn } from '../testing/vaultService';

// Archived items move to the trash at once, so a second device can trash and restore.
const setup = await serviceWithAccount('sync@example.com', undefined, [
  '--archive-retention-days',
  '0',
]);
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

describe.skipIf(!setup)('delta sync against the vault service', { timeout: 120_000 }, () => {
  const apiUrl = () => setup!.service.apiUrl;
  let other: string;

  async function call(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${apiUrl()}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${other}`,
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? (JSON.parse(text) as unknown) : null;
  }

  async function create(name: string): Promise<string> {
    const sealed = await sealText(JSON.stringify({ name }), setup!.account.encKey);
    const answer = (await call('POST', '/vault/items', { type: 'login', ...sealed })) as {
      data: { id: string };
    };
    return answer.data.id;
  }

  async function rename(id: string, name: string) {
    const sealed = await sealText(JSON.stringify({ name }), setup!.account.encKey);
    await call('PUT', `/vault/items/${id}`, sealed);
  }

  /** What the service holds, opened: id, state and name, in the list's order. */
  async function serviceState() {
    const list = (await call('GET', '/vault/items')) as { data: unknown[] };
    const items = await Promise.all(
      list.data.map((record) => openItemRecord(record, setup!.account.encKey)),
    );
    return items.map((item) => [
      String(item!.id),
      item!.archivedAt,
      item!.deletedAt,
      item!.data.name,
    ]);
  }

  function stateOf(store: VaultStore) {
    const snapshot = store.getSnapshot();
    if (snapshot.status !== 'ready') throw new Error(`store is ${snapshot.status}`);
    return snapshot.items.map((item) => [
      String(item.id),
      item.archivedAt,
      item.deletedAt,
      item.data.name,
    ]);
  }

  function countingSource() {
    const source: VaultSource = {
      list: vi.fn((token: string) => serviceSource.list(token)),
      changes: vi.fn((token: string, cursor: string) => serviceSource.changes(token, cursor)),
    };
    return source;
  }

  beforeAll(async () => {
    installBridge(createFakeBridge({ apiUrl: apiUrl() }));
    other = (await signIn(apiUrl(), setup!.account.email, setup!.password)).token;
  });
  afterAll(async () => {
    await setup?.service.stop();
  });

  it('converges on archive, trash, restore, edit, delete for good and create from another session', async () => {
    const kept = await create('kept');
    const edited = await create('edited');
    const trashed = await create('trashed');
    const deleted = await create('deleted');
    const source = countingSource();
    const store = new VaultStore(setup!.account.token, setup!.account.encKey, source);
    await store.revalidate();
    expect(stateOf(store)).toEqual(await serviceState());
    const cursor = store.currentCursor;
    expect(cursor).not.toBeNull();

    // With the retention at zero days an archived item is in the trash as soon as it is read.
    await call('PATCH', `/vault/items/${trashed}/archive`);
    await call('PATCH', `/vault/items/${deleted}/archive`);
    await call('GET', '/vault/items');
    await call('DELETE', `/vault/items/${deleted}/force`);
    await rename(edited, 'edited elsewhere');
    const created = await create('created elsewhere');
    await store.syncVault();
    const afterFirst = await serviceState();
    expect(stateOf(store)).toEqual(afterFirst);
    expect(stateOf(store).map(([id]) => id)).not.toContain(deleted);
    expect(stateOf(store).find(([id]) => id === trashed)?.[2]).not.toBeNull();
    expect(stateOf(store).find(([id]) => id === created)?.[3]).toBe('created elsewhere');

    await call('POST', `/vault/items/${trashed}/restore`);
    await store.syncVault();
    expect(stateOf(store)).toEqual(await serviceState());
    expect(stateOf(store).find(([id]) => id === trashed)?.[2]).toBeNull();
    expect(stateOf(store).find(([id]) => id === kept)?.[3]).toBe('kept');

    // One whole list at the start; everything after was asked as changes.
    expect(source.list).toHaveBeenCalledTimes(1);
    expect(source.changes).toHaveBeenCalledTimes(2);
    expect(Number(store.currentCursor)).toBeGreaterThan(Number(cursor));
  });

  it('loads the whole vault again when the cursor is too old (travel mode switched meanwhile)', async () => {
    await create('before the trip');
    const source = countingSource();
    const store = new VaultStore(setup!.account.token, setup!.account.encKey, source);
    await store.revalidate();
    await call('POST', '/auth/travel-mode', { enabled: true });
    await call('POST', '/auth/travel-mode', { enabled: false });
    await create('after the trip');
    await store.syncVault();
    expect(source.changes).toHaveBeenCalledTimes(1);
    expect(source.list).toHaveBeenCalledTimes(2);
    expect(stateOf(store)).toEqual(await serviceState());
    expect(stateOf(store).map(([, , , name]) => name)).toContain('after the trip');
  });
});
