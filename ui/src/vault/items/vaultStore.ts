// The one owner of the decrypted items while the vault is unlocked. Screens and the quick-search
// feeder read from it and are told when it changes; each record version is opened once per
// unlock, however many screens show it. After the first load the store asks the service only for
// what changed after its cursor and merges that into the records it holds. The records are kept as
// the service sent them (payloads still sealed) for that merge and for the copy of the vault on
// this device; beside the decrypted items only a short version tag per record is kept, so an
// unchanged record is not opened again.
import { itemFromRecord, openItemRecord } from './itemRecords';
import { sameItems } from './presentation';
import { onVaultChanged } from './vaultChanges';
import type { VaultItem } from './vaultItem';
import { listOnlySource, serviceSource, type VaultSource } from './vaultSource';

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
    record.revision,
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

/** What the copy of the vault on this device holds: the records as sent and their cursor. */
export interface VaultCopyContents {
  records: readonly unknown[];
  cursor: string;
  /** When these records were last the service's state (ms since the epoch). */
  syncedAt: number;
}

export interface VaultStoreOptions {
  /** Where a store that holds nothing yet may start from before it asks the service. */
  readCopy?: () => Promise<VaultCopyContents | null>;
  /** Told after a whole load and after each sync that changed something. */
  writeCopy?: (contents: VaultCopyContents) => void;
}

function cursorNumber(cursor: string): number {
  return Number(cursor);
}

function idOf(record: unknown): string | null {
  if (!isObject(record)) return null;
  const id = record.id;
  return typeof id === 'string' || typeof id === 'number' ? String(id) : null;
}

/** The list's order: newest first, then by id. */
function listOrder(a: unknown, b: unknown): number {
  const ca = isObject(a) && typeof a.created_at === 'string' ? a.created_at : '';
  const cb = isObject(b) && typeof b.created_at === 'string' ? b.created_at : '';
  if (ca !== cb) return ca < cb ? 1 : -1;
  const ia = idOf(a) ?? '';
  const ib = idOf(b) ?? '';
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

type Fetched =
  | { kind: 'full'; records: unknown[]; cursor: string | null }
  | { kind: 'changes'; records: unknown[]; deleted: string[]; cursor: string };

export class VaultStore {
  private snapshot: VaultSnapshot = { status: 'loading' };
  private readonly listeners = new Set<() => void>();
  private readonly opened = new Map<string, Opened>();
  // The records as the service sent them, in the list's order, and the cursor they are current to.
  private records: unknown[] = [];
  private cursor: string | null = null;
  private syncedAt = 0;
  private running: Promise<ReadySnapshot> | null = null;
  private queued: Promise<ReadySnapshot> | null = null;
  // Whether any caller of the queued run wants its failure shown (see `syncVault`).
  private queuedShowsFailure = false;
  private closed = false;
  // Counts `refresh()` calls: a load that began before the latest one cannot show its change.
  private changes = 0;
  private readonly source: VaultSource;
  private copyToRead: VaultStoreOptions['readCopy'];

  constructor(
    readonly token: string,
    readonly encKey: CryptoKey,
    source: VaultSource | ((token: string) => Promise<unknown[]>) = serviceSource,
    private readonly openRecord: typeof openItemRecord = openItemRecord,
    private readonly options: VaultStoreOptions = {},
  ) {
    this.source = typeof source === 'function' ? listOnlySource(source) : source;
    this.copyToRead = options.readCopy;
  }

  getSnapshot = (): VaultSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The cursor the held records are current to; null before the first load. */
  get currentCursor(): string | null {
    return this.cursor;
  }

  /**
   * For a screen that is shown: shares a sync that is running (it began moments ago), or asks
   * the service what changed. So the screens and the index feeder shown at unlock make one load.
   */
  revalidate(): Promise<ReadySnapshot> {
    return this.queued ?? this.running ?? this.start(true);
  }

  /**
   * After a change: asks for what changed and opens it. A call while a sync runs waits for one
   * more that starts after it, so a change made before the call is always seen; calls made
   * while that one waits share it.
   */
  refresh(): Promise<ReadySnapshot> {
    this.changes++;
    if (this.snapshot.status === 'ready' && !this.snapshot.stale)
      this.publish({ ...this.snapshot, stale: true });
    return this.enqueue(true);
  }

  /**
   * Catching up with changes made elsewhere (focus, interval, a live signal): like `refresh`, a
   * sync that starts after the call, but a failure leaves the items on screen as they were (the
   * next sync tries again); only a store that shows nothing yet shows the failure.
   */
  syncVault(): Promise<ReadySnapshot> {
    return this.enqueue(false);
  }

  /** Forgets every decrypted item; loads still running end without effect. */
  close(): void {
    this.closed = true;
    this.opened.clear();
    this.records = [];
    this.snapshot = { status: 'loading' };
    this.listeners.clear();
  }

  get isClosed(): boolean {
    return this.closed;
  }

  private enqueue(showsFailure: boolean): Promise<ReadySnapshot> {
    if (!this.running) return this.start(showsFailure);
    this.queuedShowsFailure ||= showsFailure;
    this.queued ??= this.running.then(
      () => this.startQueued(),
      () => this.startQueued(),
    );
    return this.queued;
  }

  private startQueued(): Promise<ReadySnapshot> {
    const showsFailure = this.queuedShowsFailure;
    this.queued = null;
    this.queuedShowsFailure = false;
    return this.start(showsFailure);
  }

  private start(showsFailure: boolean): Promise<ReadySnapshot> {
    const run = this.copyToRead ? this.openCopyOrSync(showsFailure) : this.sync(showsFailure);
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

  /**
   * The first run of a store that may start from the copy on this device: the list paints from
   * it at once and a sync follows in the background. Without a usable copy it syncs as usual.
   */
  private async openCopyOrSync(showsFailure: boolean): Promise<ReadySnapshot> {
    const readCopy = this.copyToRead!;
    this.copyToRead = undefined;
    let copy: VaultCopyContents | null = null;
    try {
      copy = await readCopy();
    } catch {
      // The reader drops a copy it cannot use; the vault then loads from the service.
    }
    if (!copy || this.closed || this.cursor !== null) return this.sync(showsFailure);
    this.records = [...copy.records];
    this.cursor = copy.cursor;
    this.syncedAt = copy.syncedAt;
    const ready = await this.openRecords(0, this.changes, true);
    queueMicrotask(() => {
      if (!this.closed) this.syncVault().catch(() => undefined);
    });
    return ready;
  }

  private async fetch(): Promise<Fetched> {
    if (this.cursor !== null) {
      const changes = await this.source.changes(this.token, this.cursor);
      if (changes) return { kind: 'changes', ...changes };
      // The cursor is too old: the whole list again.
    }
    const list = await this.source.list(this.token);
    return { kind: 'full', ...list };
  }

  private async sync(showsFailure: boolean): Promise<ReadySnapshot> {
    // A vault opened from the copy while the service is out of reach has no session to ask
    // with: what it holds stays on screen (a failed request would replace it with an error)
    // until the app is back online with a session and a store of its own.
    if (this.token === '' && this.snapshot.status === 'ready') return this.snapshot;
    if (this.snapshot.status === 'error') this.publish({ status: 'loading' });
    const changesSeen = this.changes;
    let fetched: Fetched;
    try {
      fetched = await this.fetch();
    } catch (error) {
      const snapshot = this.snapshot;
      if (showsFailure || snapshot.status !== 'ready') this.publish({ status: 'error', error });
      throw error;
    }
    const loadedAt = Date.now();
    if (this.closed) return this.readyOrEmpty(loadedAt);
    let changed = true;
    if (fetched.kind === 'full') {
      this.records = fetched.records;
      this.cursor = fetched.cursor;
    } else if (this.cursor !== null && cursorNumber(fetched.cursor) < cursorNumber(this.cursor)) {
      // An answer older than what is held never overwrites it.
      changed = false;
    } else {
      changed = this.merge(fetched.records, fetched.deleted);
      this.cursor = fetched.cursor;
    }
    this.syncedAt = loadedAt;
    const ready = await this.openRecords(loadedAt, changesSeen, changed);
    if (changed && this.cursor !== null && !this.closed)
      this.options.writeCopy?.({
        records: this.records,
        cursor: this.cursor,
        syncedAt: this.syncedAt,
      });
    return ready;
  }

  /** Applies a changes answer to the held records; false when it changed nothing. */
  private merge(changedRecords: unknown[], deleted: string[]): boolean {
    if (changedRecords.length === 0 && deleted.length === 0) return false;
    const gone = new Set(deleted);
    const incoming = new Map<string, unknown>();
    for (const record of changedRecords) {
      const id = idOf(record);
      if (id !== null) incoming.set(id, record);
    }
    const merged: unknown[] = [];
    for (const record of this.records) {
      const id = idOf(record);
      if (id !== null && gone.has(id)) continue;
      if (id !== null && incoming.has(id)) {
        merged.push(incoming.get(id));
        incoming.delete(id);
      } else merged.push(record);
    }
    // Records new to this device go where the list would put them.
    const added = [...incoming].filter(([id]) => !gone.has(id)).map(([, record]) => record);
    if (added.length > 0) {
      merged.push(...added);
      merged.sort(listOrder);
    }
    this.records = merged;
    return true;
  }

  private readyOrEmpty(loadedAt: number): ReadySnapshot {
    return this.snapshot.status === 'ready'
      ? this.snapshot
      : { status: 'ready', items: [], unopened: 0, complete: true, loadedAt, stale: false };
  }

  /** Opens the held records (only those new to this store) and publishes the items. */
  private async openRecords(
    loadedAt: number,
    changesSeen: number,
    changed: boolean,
  ): Promise<ReadySnapshot> {
    const firstLoad = this.snapshot.status !== 'ready';
    const previous = this.snapshot.status === 'ready' ? this.snapshot.items : [];
    if (!changed && !firstLoad && this.snapshot.status === 'ready') {
      const ready: ReadySnapshot = {
        ...this.snapshot,
        loadedAt: loadedAt || this.snapshot.loadedAt,
        stale: this.changes > changesSeen,
      };
      this.publish(ready);
      return ready;
    }
    const records = this.records;
    const shownAt = loadedAt || this.syncedAt;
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
          loadedAt: shownAt,
          stale: false,
        });
        // Let the first rows paint before the rest are opened.
        await nextTask();
      }
    }
    for (const id of this.opened.keys()) if (!seen.has(id)) this.opened.delete(id);
    const ready: ReadySnapshot = {
      status: 'ready',
      // Unchanged contents keep their array, so screens and the index see no change.
      items: sameItems(previous, items) ? previous : items,
      unopened,
      complete: true,
      loadedAt: shownAt,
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

/**
 * The store of this unlock; another session or key replaces (and clears) the previous one. The
 * options (the copy of the vault on this device) count only for the call that creates it.
 */
export function vaultStoreFor(
  token: string,
  encKey: CryptoKey,
  options: VaultStoreOptions = {},
): VaultStore {
  if (current && !current.isClosed && current.token === token && current.encKey === encKey)
    return current;
  current?.close();
  current = new VaultStore(token, encKey, serviceSource, openItemRecord, options);
  return current;
}

/** The store of this unlock if one is open. */
export function currentVaultStore(): VaultStore | null {
  return current && !current.isClosed ? current : null;
}

/** Forgets the store's decrypted items at once; the next `vaultStoreFor` starts afresh. */
export function closeVaultStore(store: VaultStore): void {
  store.close();
  if (current === store) current = null;
}

export const ITEM_NOT_HELD = 'This item is not in the copy of the vault on this device.';

/** An item as the store of this session holds it, once the store has items. */
export async function heldItem(
  token: string,
  encKey: CryptoKey,
  id: string | number,
): Promise<VaultItem> {
  const store = vaultStoreFor(token, encKey);
  const snapshot = store.getSnapshot();
  const { items } =
    snapshot.status === 'ready' && snapshot.complete ? snapshot : await store.revalidate();
  const item = items.find((held) => String(held.id) === String(id));
  if (!item) throw new Error(ITEM_NOT_HELD);
  return item;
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
