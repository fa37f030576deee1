import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { ApiError } from '@/api';
import { useRouteContext } from '@/shell';
import { ArchiveStateUnknownError } from './itemRecords';
import type { VaultItem } from './vaultItem';
import { vaultStoreFor } from './vaultStore';

export type VaultItemsState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  /**
   * `loadedAt`: when the answer arrived, for ages that should not drift while shown.
   * `complete`: false while the first load of the unlock still opens records.
   */
  | { status: 'ready'; items: VaultItem[]; loadedAt: number; complete: boolean };

/**
 * The ApiError's message (or that of an archive answer without its state, which is written for
 * the user too), or the screen's own sentence for anything else.
 */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof ApiError || error instanceof ArchiveStateUnknownError
    ? error.message
    : fallback;
}

/**
 * The vault's items outside the trash, from the vault store, loaded again each time the screen
 * shows or `reloadKey` changes (only changed records are opened again). Items already held show
 * at once while the list is checked, unless a change made since is not in them yet. `partial`: show the first opened rows of the first load
 * before the rest are open (the list); otherwise a screen waits for the whole vault.
 * `ownChanges`: the screen applies its own changes to what it shows, so the items held stay on
 * screen while the load after a change runs (no loading state that would unmount its form).
 */
export function useVaultItems(
  reloadKey = 0,
  fallback = 'Could not load your vault.',
  { partial = false, ownChanges = false }: { partial?: boolean; ownChanges?: boolean } = {},
): VaultItemsState {
  const { session, encKey } = useRouteContext();
  const store = useMemo(() => vaultStoreFor(session.token, encKey), [session.token, encKey]);
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const shownKey = useRef(reloadKey);
  useEffect(() => {
    // Being shown shares a load already running; a new `reloadKey` follows a change and waits
    // for a load that sees it. The snapshot carries any failure; the screen shows it from there.
    const changed = shownKey.current !== reloadKey;
    shownKey.current = reloadKey;
    (changed ? store.refresh() : store.revalidate()).catch(() => undefined);
  }, [store, reloadKey]);
  return useMemo((): VaultItemsState => {
    if (snapshot.status === 'error')
      return { status: 'error', message: errorMessage(snapshot.error, fallback) };
    // After a change the screen waits for a load that shows it, as a fresh load would.
    if (
      snapshot.status === 'loading' ||
      (snapshot.stale && !ownChanges) ||
      (!snapshot.complete && !partial)
    )
      return { status: 'loading' };
    return {
      status: 'ready',
      items: snapshot.items.filter((item) => item.deletedAt === null),
      loadedAt: snapshot.loadedAt,
      complete: snapshot.complete,
    };
  }, [snapshot, fallback, partial, ownChanges]);
}
