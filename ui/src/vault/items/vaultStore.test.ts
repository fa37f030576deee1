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
  type VaultCopyContents,
  type VaultSnapshot,
} from './vaultStore';
import type { Changes, VaultSource } from './vaultSource';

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

describe('vault store catching up by changes', () => {
  const dated = (id: string, name: string, created: string, extra: Record<string, unknown> = {}) =>
    record(id as unknown as number, name, { created_at: created, ...extra });

  /** A source whose list and changes answers the test sets; each change answer is used once. */
  function changingSource(list: unknown[], cursor = '5') {
    const answers: Array<Changes | null | Error> = [];
    const source = {
      list: vi.fn(async () => ({ records: list, cursor })),
      changes: vi.fn(async () => {
        const next = answers.shift();
        if (next === undefined) throw new Error('no answer set');
        if (next instanceof Error) throw next;
        return next;
      }),
    } satisfies VaultSource;
    return { source, answers };
  }

  it('merges changes: replaced in place, deleted dropped, new ones in the list order; only they open', async () => {
    const a = await dated('a', 'a', '2026-01-03');
    const b = await dated('b', 'b', '2026-01-02');
    const c = await dated('c', 'c', '2026-01-01');
    const { source, answers } = changingSource([a, b, c]);
    const open = vi.fn(openItemRecord);
    const store = new VaultStore('token', key, source, open);
    await store.revalidate();
    expect(open).toHaveBeenCalledTimes(3);

    const newest = await dated('n', 'newest', '2026-01-04');
    const between = await dated('m', 'between', '2026-01-02T12:00:00Z');
    const bArchived = { ...b, archived_at: '2026-02-01' };
    answers.push({ records: [newest, bArchived, between], deleted: ['c'], cursor: '7' });
    const ready = await store.syncVault();
    expect(names(ready.items)).toEqual(['newest', 'a', 'between', 'b']);
    expect(ready.items[3]!.archivedAt).toBe('2026-02-01');
    // The two new records open; b's payload is unchanged and is not opened again.
    expect(open).toHaveBeenCalledTimes(5);
    expect(store.currentCursor).toBe('7');
    expect(source.changes).toHaveBeenLastCalledWith('token', '5');
  });

  it('an answer older than what the store holds changes nothing; a too-old cursor loads the whole list', async () => {
    const a = await dated('a', 'a', '2026-01-01');
    const { source, answers } = changingSource([a], '9');
    const store = new VaultStore('token', key, source);
    const first = await store.revalidate();
    answers.push({
      records: [await dated('a', 'rolled back', '2026-01-01')],
      deleted: [],
      cursor: '4',
    });
    expect((await store.syncVault()).items).toBe(first.items);
    expect(store.currentCursor).toBe('9');

    answers.push(null);
    source.list.mockResolvedValueOnce({
      records: [a, await dated('z', 'z', '2025-01-01')],
      cursor: '12',
    });
    expect(names((await store.syncVault()).items)).toEqual(['a', 'z']);
    expect(store.currentCursor).toBe('12');
    expect(source.list).toHaveBeenCalledTimes(2);
  });

  it('syncs asked for while one runs share one more sync', async () => {
    const { source, answers } = changingSource([await dated('a', 'a', '2026-01-01')]);
    const store = new VaultStore('token', key, source);
    await store.revalidate();
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    source.changes.mockImplementationOnce(async () => {
      await gate;
      return { records: [], deleted: [], cursor: '5' };
    });
    answers.push({ records: [await dated('b', 'b', '2026-01-02')], deleted: [], cursor: '6' });
    const running = store.syncVault();
    const later = [store.syncVault(), store.syncVault(), store.refresh()];
    release();
    await running;
    const [x, y, z] = await Promise.all(later);
    expect(x).toBe(y);
    expect(y).toBe(z);
    expect(names(z!.items)).toEqual(['b', 'a']);
    expect(source.changes).toHaveBeenCalledTimes(2);
  });

  it('a failed background sync keeps the items shown; a failed change shows the error', async () => {
    const { source, answers } = changingSource([await dated('a', 'a', '2026-01-01')]);
    const store = new VaultStore('token', key, source);
    await store.revalidate();
    answers.push(new Error('offline'));
    await expect(store.syncVault()).rejects.toThrow('offline');
    expect(store.getSnapshot()).toMatchObject({ status: 'ready', complete: true });
    answers.push(new Error('offline'));
    await expect(store.refresh()).rejects.toThrow('offline');
    expect(store.getSnapshot()).toMatchObject({ status: 'error' });
  });

  it('paints from the copy of this device, then catches up from its cursor; the copy follows changes', async () => {
    const a = await dated('a', 'a', '2026-01-01');
    const { source, answers } = changingSource([]);
    const written: VaultCopyContents[] = [];
    const copy: VaultCopyContents = { records: [a], cursor: '3', syncedAt: 1000 };
    const store = new VaultStore('token', key, source, openItemRecord, {
      readCopy: async () => copy,
      writeCopy: (contents) => written.push({ ...contents, records: [...contents.records] }),
    });
    answers.push({ records: [await dated('b', 'b', '2026-01-02')], deleted: [], cursor: '4' });
    const seen = watch(store);
    const painted = await store.revalidate();
    expect(names(painted.items)).toEqual(['a']);
    expect(painted.loadedAt).toBe(1000);
    await vi.waitFor(() => expect(store.currentCursor).toBe('4'));
    expect(names((seen.at(-1) as Extract<VaultSnapshot, { status: 'ready' }>).items)).toEqual([
      'b',
      'a',
    ]);
    expect(source.changes).toHaveBeenCalledWith('token', '3');
    expect(source.list).not.toHaveBeenCalled();
    expect(written.map((w) => [w.cursor, w.records.length])).toEqual([['4', 2]]);

    // Nothing changed: nothing written.
    answers.push({ records: [], deleted: [], cursor: '4' });
    await store.syncVault();
    expect(written).toHaveLength(1);
  });

  it('opened from the copy without a session, keeps what it holds and asks the service nothing', async () => {
    const a = await dated('a', 'a', '2026-01-01');
    const { source } = changingSource([]);
    const store = new VaultStore('', key, source, openItemRecord, {
      readCopy: async () => ({ records: [a], cursor: '3', syncedAt: 1000 }),
    });
    expect(names((await store.revalidate()).items)).toEqual(['a']);
    // A screen shown, a change, and a catch-up all find the items held, never an error.
    expect(names((await store.revalidate()).items)).toEqual(['a']);
    expect(names((await store.refresh()).items)).toEqual(['a']);
    expect(names((await store.syncVault()).items)).toEqual(['a']);
    expect(store.getSnapshot()).toMatchObject({ status: 'ready' });
    expect(source.list).not.toHaveBeenCalled();
    expect(source.changes).not.toHaveBeenCalled();
  });

  it('a copy that cannot be read leaves the store to load from the service', async () => {
    const { source } = changingSource([await dated('a', 'a', '2026-01-01')]);
    const store = new VaultStore('token', key, source, openItemRecord, {
      readCopy: () => Promise.reject(new Error('damaged')),
    });
    expect(names((await store.revalidate()).items)).toEqual(['a']);
    expect(source.list).toHaveBeenCalledTimes(1);
  });
});
