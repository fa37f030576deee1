// The one owner of the decrypted items while the vault is unlocked. Screens and the quick-search
// feeder read from it and are told when it changes; each record version is opened once per
// unlock, however many screens show it. Fetched records are dropped as soon as they are opened:
// only the decrypted items and a short version tag per record (IV and tail of the sealed
// payload, never the payload itself) are kept, so an unchanged record is not opened again.
import * as itemApi from './itemApi';
import { itemFromRecord, openItemRecord } from './itemRecords';
import { sameItems } from './presentation';
import { onVaultChanged } from './vaultChanges';
import type { VaultItem } from './vaultItem';

export type VaultSnapshot =
  | { status: 'loading' }
  | { status: 'error'; error: unknown }
  | {
      status: 'ready';
      /** Every record that opened, trashed and archived ones included, in the service's order. */
      items: readonly VaultItem[];
      /** Personal records that did not open under the key. */
      unopened: number;
      /** False while the first load is still opening records: `items` is then a first part. */
      complete: boolean;
      /** When the answer arrived, for ages that should not drift while shown. */
      loadedAt: number;
      /** A change was made after this load began; a load that sees it is on its way. */
      stale: boolean;
    };

export type ReadySnapshot = Extract<VaultSnapshot, { status: 'ready' }>;

/** Records opened concurrently per step; the first step's rows paint before the rest open. */
export const OPEN_CHUNK = 200;

interface Opened {
  version: string;
  meta: string;
  item: VaultItem | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A new IV is drawn for every seal, and the tail holds the authentication tag, so a record that
 * was sealed again gets a new tag. The tail is read character by character into a number: a
 * slice would be a view into the sealed text and keep all of it alive for as long as the tag.
 */
function versionOf(record: Record<string, unknown>): string {
  const { ciphertext, iv } = record;
  if (typeof ciphertext !== 'string' || typeof iv !== 'string') return '';
  let tail = 0;
  for (let i = Math.max(0, ciphertext.length - 24); i < ciphertext.length; i++)
    tail = (Math.imul(tail, 31) + ciphertext.charCodeAt(i)) | 0;
  return `${iv}:${ciphertext.length}:${tail}`;
}

/** What can change without a new seal: archive and trash state, vaults, collections, dates. */
function metaOf(record: Record<string, unknown>): string {
  return JSON.stringify([
    record.type,
    record.updated_at,
    record.vault_ids,
    record.archived_at,
    record.deleted_at,
    record.collections,
    record.org_vault_id,
  ]);
}

function isPersonal(record: Record<string, unknown>): boolean {
  return record.org_vault_id === null || record.org_vault_id === undefined;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class VaultStore {
  private snapshot: VaultSnapshot = { status: 'loading' };
  private readonly listeners = new Set<() => void>();
  private readonly opened = new Map<string, Opened>();
  private running: Promise<ReadySnapshot> | null = null;
  private queued: Promise<ReadySnapshot> | null = null;
  private closed = false;
  // Counts `refresh()` calls: a load that began before the latest one cannot show its change.
  private changes = 0;

  constructor(
    readonly token: string,
    readonly encKey: CryptoKey,
    private readonly fetchRecords: (token: string) => Promise<unknown[]> = itemApi.listItemRecords,
    private readonly openRecord: typeof openItemRecord = openItemRecord,
  ) {}

  getSnapshot = (): VaultSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /**
   * For a screen that is shown: shares a load that is running (it began moments ago), or loads
   * the list again. So the screens and the index feeder shown at unlock make one load.
   */
  revalidate(): Promise<ReadySnapshot> {
    return this.queued ?? this.running ?? this.start();
  }

  /**
   * After a change: loads the list again and opens what changed. A call while a load runs waits
   * for one more load that starts after it, so a change made before the call is always seen;
   * calls made while that one waits share it.
   */
  refresh(): Promise<ReadySnapshot> {
    this.changes++;
    if (this.snapshot.status === 'ready' && !this.snapshot.stale)
      this.publish({ ...this.snapshot, stale: true });
    if (!this.running) return this.start();
    this.queued ??= this.running.then(
      () => this.startQueued(),
      () => this.startQueued(),
    );
    return this.queued;
  }

  /** Forgets every decrypted item; loads still running end without effect. */
  close(): void {
    this.closed = true;
    this.opened.clear();
    this.snapshot = { status: 'loading' };
    this.listeners.clear();
  }

  get isClosed(): boolean {
    return this.closed;
  }

  private startQueued(): Promise<ReadySnapshot> {
    this.queued = null;
    return this.start();
  }

  private start(): Promise<ReadySnapshot> {
    const run = this.fetchAndOpen();
    this.running = run;
    const finished = () => {
      if (this.running === run) this.running = null;
    };
    run.then(finished, finished);
    return run;
  }

  private publish(snapshot: VaultSnapshot) {
    if (this.closed) return;
    this.snapshot = snapshot;
    for (const listener of [...this.listeners]) listener();
  }

  private async fetchAndOpen(): Promise<ReadySnapshot> {
    if (this.snapshot.status === 'error') this.publish({ status: 'loading' });
    const changesSeen = this.changes;
    let records: unknown[] | null;
    try {
      records = await this.fetchRecords(this.token);
    } catch (error) {
      this.publish({ status: 'error', error });
      throw error;
    }
    const loadedAt = Date.now();
    const firstLoad = this.snapshot.status !== 'ready';
    const previous = this.snapshot.status === 'ready' ? this.snapshot.items : [];
    const items: VaultItem[] = [];
    const seen = new Set<string>();
    let unopened = 0;
    for (let start = 0; start < records.length; start += OPEN_CHUNK) {
      const chunk = records.slice(start, start + OPEN_CHUNK);
      const opened = await Promise.all(chunk.map((record) => this.openOne(record, seen)));
      if (this.closed) break;
      chunk.forEach((record, index) => {
        const item = opened[index];
        if (item) items.push(item);
        else if (!isObject(record) || isPersonal(record)) unopened++;
      });
      if (firstLoad && start === 0 && start + OPEN_CHUNK < records.length) {
        this.publish({
          status: 'ready',
          items: [...items],
          unopened,
          complete: false,
          loadedAt,
          stale: false,
        });
        // Let the first rows paint before the rest are opened.
        await nextTask();
      }
    }
    records = null;
    for (const id of this.opened.keys()) if (!seen.has(id)) this.opened.delete(id);
    const ready: ReadySnapshot = {
      status: 'ready',
      // Unchanged contents keep their array, so screens and the index see no change.
      items: sameItems(previous, items) ? previous : items,
      unopened,
      complete: true,
      loadedAt,
      stale: this.changes > changesSeen,
    };
    this.publish(ready);
    return ready;
  }

  /** The record's item, opened only when its sealed payload is new to this store. */
  private async openOne(record: unknown, seen: Set<string>): Promise<VaultItem | null> {
    if (!isObject(record)) return null;
    const id = record.id;
    if (typeof id !== 'string' && typeof id !== 'number') return null;
    const key = String(id);
    seen.add(key);
    const version = versionOf(record);
    const meta = metaOf(record);
    const known = this.opened.get(key);
    if (known && known.version === version && version !== '') {
      if (known.meta === meta || known.item === null) return known.item;
      // Same payload, new state: no decryption, a new item for the new state.
      const refreshed = itemFromRecord(record, known.item.data);
      this.opened.set(key, { version, meta, item: refreshed });
      return refreshed;
    }
    const item = await this.openRecord(record, this.encKey);
    if (!this.closed) this.opened.set(key, { version, meta, item });
    return item;
  }
}

let current: VaultStore | null = null;

// A change made through this window reloads the store of its session; screens shown meanwhile
// wait for the load that shows it.
onVaultChanged((token) => {
  if (current && !current.isClosed && current.token === token)
    current.refresh().catch(() => undefined);
});

/** The store of this unlock; another session or key replaces (and clears) the previous one. */
export function vaultStoreFor(token: string, encKey: CryptoKey): VaultStore {
  if (current && !current.isClosed && current.token === token && current.encKey === encKey)
    return current;
  current?.close();
  current = new VaultStore(token, encKey);
  return current;
}

/** Forgets the store's decrypted items at once; the next `vaultStoreFor` starts afresh. */
export function closeVaultStore(store: VaultStore): void {
  store.close();
  if (current === store) current = null;
}

const holders = new Map<VaultStore, { count: number; closing?: ReturnType<typeof setTimeout> }>();

/**
 * Keeps the store open while held, for whatever lives exactly as long as the vault is unlocked.
 * When the last holder lets go the items are forgotten, one task later: a holder that lets go
 * and takes hold again at once (React mounting an effect twice in development) keeps the store
 * that the screens already read.
 */
export function holdVaultStore(store: VaultStore): () => void {
  const hold = holders.get(store) ?? { count: 0 };
  holders.set(store, hold);
  hold.count++;
  clearTimeout(hold.closing);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--hold.count > 0) return;
    hold.closing = setTimeout(() => {
      if (hold.count > 0) return;
      holders.delete(store);
      closeVaultStore(store);
    }, 0);
  };
}
