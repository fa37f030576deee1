import { useEffect } from 'react';
import { clipboardWriteText, emitTo, listen } from '@/bridge';
import { useRouteContext } from '@/shell';
import {
  enableQuickSearchFeed,
  holdVaultStore,
  feedQuickSearchIndex,
  heldItem,
  loadVaultItem,
  vaultStoreFor,
  type VaultItem,
} from '../items';
import { quickCopyValue } from './quickSearchCopy';

export const QUICKSEARCH_WINDOW = 'quicksearch';

interface CopyRequest {
  id?: unknown;
}

/**
 * No visible output. While the vault is unlocked it fills the host's quick-search index and
 * answers the quick-search window's copy requests with the item's value on the clipboard.
 */
export function QuickSearchBridge() {
  const { session, encKey, offline } = useRouteContext();

  // Owns the vault store of this unlock: the first load starts here, the index is fed from every
  // complete load that changed something, and locking (this going away) forgets the items.
  useEffect(() => {
    const disableFeed = enableQuickSearchFeed();
    const store = vaultStoreFor(session.token, encKey);
    const release = holdVaultStore(store);
    let fed: readonly VaultItem[] | null = null;
    let cancelPaint = () => {};
    const feedWhenComplete = () => {
      const snapshot = store.getSnapshot();
      if (snapshot.status !== 'ready' || !snapshot.complete || snapshot.items === fed) return;
      const items = snapshot.items;
      fed = items;
      cancelPaint();
      // The screen paints the rows first; building the index waits for the frame after.
      cancelPaint = afterNextPaint(() => void feedQuickSearchIndex(items));
    };
    const unsubscribe = store.subscribe(feedWhenComplete);
    feedWhenComplete();
    store.revalidate().catch((error: unknown) => {
      console.warn(
        'Could not load the vault for quick search:',
        error instanceof Error ? error.message : error,
      );
    });
    return () => {
      cancelPaint();
      unsubscribe();
      disableFeed();
      release();
    };
  }, [session.token, encKey]);

  useEffect(() => {
    const answer = (ok: boolean, label?: string) =>
      emitTo(QUICKSEARCH_WINDOW, 'quicksearch-copied', label ? { ok, label } : { ok }).catch(
        (error: unknown) =>
          console.warn(
            'Could not answer the quick-search window:',
            error instanceof Error ? error.message : error,
          ),
      );
    const onCopy = async (request: CopyRequest) => {
      const id = request?.id;
      if (typeof id !== 'string' || id === '') return answer(false);
      try {
        // Open from the copy on this device, the service cannot be asked: the store has it.
        const item = await (offline ? heldItem : loadVaultItem)(session.token, encKey, id);
        const copy = item.deletedAt === null ? await quickCopyValue(item) : null;
        if (!copy) return answer(false);
        await clipboardWriteText(copy.value);
        return answer(true, copy.label);
      } catch {
        return answer(false);
      }
    };
    let unlisten: (() => void) | null = null;
    let stopped = false;
    void listen<CopyRequest>('quicksearch-copy', (payload) => void onCopy(payload)).then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    });
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [session.token, encKey, offline]);

  return null;
}

/** Runs `task` once the next frame has been painted; the answer cancels it. */
function afterNextPaint(task: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(task, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(task, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
