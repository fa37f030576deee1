// The vault store on real sealed records: what is opened, when screens are told, and in which
// order. The list endpoint is replaced by a function so each test decides what the service says.
import { describe, expect, it, vi } from 'vitest';
import { importKeyB64, randomKeyB64, sealText } from '@/crypto';
import { openItemRecord } from './itemRecords';
import {
  holdVaultStore,
  OPEN_CHUNK,
  VaultStore,
  vaultStoreFor,
  type VaultSnapshot,
} from './vaultStore';

const key = await importKeyB64(randomKeyB64());
const otherKey = await importKeyB64(randomKeyB64());

async function record(id: number, name: string, extra: Record<string, unknown> = {}, k = key) {
  const sealed = await sealText(JSON.stringify({ name }), k);
  return { id, type: 'login', ...sealed, collections: [], updated_at: null, ...extra };
}

function storeOver(answers: () => Promise<unknown[]>) {
  const fetch = vi.fn(answers);
  const open = vi.fn(openItemRecord);
  return { store: new VaultStore('token', key, fetch, open), fetch, open };
}

function watch(store: VaultStore): VaultSnapshot[] {
  const seen: VaultSnapshot[] = [];
  store.subscribe(() => seen.push(store.getSnapshot()));
  return seen;
}

const names = (items: readonly { data: Record<string, unknown> }[]) =>
  items.map((item) => item.data.name);

describe('vault store', () => {
  it('opens a large vault in chunks: a first part in order, then all of it in order', async () => {
    const count = OPEN_CHUNK * 2 + 7;
    const records = await Promise.all(
      Array.from({ length: count }, (_, i) => record(i, `item ${i}`)),
    );
    const { store } = storeOver(async () => records);
    const seen = watch(store);
    const ready = await store.refresh();
    expect(seen.map((s) => s.status === 'ready' && s.complete)).toEqual([false, true]);
    const first = seen[0] as Extract<VaultSnapshot, { status: 'ready' }>;
    expect(names(first.items)).toEqual(records.slice(0, OPEN_CHUNK).map((_, i) => `item ${i}`));
    expect(names(ready.items)).toEqual(records.map((_, i) => `item ${i}`));
  });

  it('opens each sealed payload once; a new state reuses it, a new seal opens again', async () => {
    const a = await record(1, 'a');
    const b = await record(2, 'b');
    let answer: unknown[] = [a, b];
    const { store, open } = storeOver(async () => answer);
    const first = await store.refresh();
    expect(open).toHaveBeenCalledTimes(2);

    const same = await store.refresh();
    expect(same.items).toBe(first.items);

    const archived = { ...a, archived_at: '2026-01-01T00:00:00Z' };
    const resealed = await record(2, 'b renamed');
    answer = [archived, resealed];
    const changed = await store.refresh();
    expect(changed.items[0]).not.toBe(first.items[0]);
    expect(changed.items[0]!.archivedAt).toBe('2026-01-01T00:00:00Z');
    expect(changed.items[0]!.data).toBe(first.items[0]!.data);
    expect(names(changed.items)).toEqual(['a', 'b renamed']);
    expect(open).toHaveBeenCalledTimes(3);
  });

  it('counts personal records that do not open, not items of other owners', async () => {
    const records = [
      await record(1, 'mine'),
      await record(2, 'sealed elsewhere', {}, otherKey),
      await record(3, 'organization', { org_vault_id: 9 }, otherKey),
      'not a record',
    ];
    const { store } = storeOver(async () => records);
    const ready = await store.refresh();
    expect(names(ready.items)).toEqual(['mine']);
    expect(ready.unopened).toBe(2);
  });

  it('a refresh during a load waits for a load that starts after it; calls meanwhile share it', async () => {
    let answer: unknown[] = [await record(1, 'old')];
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { store, fetch } = storeOver(async () => {
      const now = answer;
      if (fetch.mock.calls.length === 1) await gate;
      return now;
    });
    const first = store.refresh();
    answer = [await record(1, 'old'), await record(2, 'added')];
    const second = store.refresh();
    const third = store.refresh();
    release();
    expect(names((await first).items)).toEqual(['old']);
    expect(names((await second).items)).toEqual(['old', 'added']);
    expect(await third).toBe(await second);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('a failed load is an error; the next one shows loading, then the items', async () => {
    let fail = true;
    const rows = [await record(1, 'a')];
    const { store } = storeOver(async () => {
      if (fail) throw new Error('offline');
      return rows;
    });
    const seen = watch(store);
    await expect(store.refresh()).rejects.toThrow('offline');
    expect(store.getSnapshot()).toMatchObject({ status: 'error' });
    fail = false;
    await store.refresh();
    expect(seen.map((s) => s.status)).toEqual(['error', 'loading', 'ready']);
  });

  it('closing forgets the items, and a load still running then tells no one', async () => {
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const rows = [await record(1, 'a')];
    const { store } = storeOver(async () => {
      await gate;
      return rows;
    });
    const listener = vi.fn();
    store.subscribe(listener);
    const running = store.refresh();
    store.close();
    release();
    await running;
    expect(listener).not.toHaveBeenCalled();
    expect(store.getSnapshot()).toEqual({ status: 'loading' });
  });

  it('a hold let go and taken again at once keeps the store; the last release forgets it', async () => {
    const store = vaultStoreFor('held', key);
    const first = holdVaultStore(store);
    first();
    const second = holdVaultStore(store);
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(store.isClosed).toBe(false);
    expect(vaultStoreFor('held', key)).toBe(store);
    second();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(store.isClosed).toBe(true);
    expect(vaultStoreFor('held', key)).not.toBe(store);
  });
});
