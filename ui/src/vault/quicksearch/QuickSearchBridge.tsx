import { useEffect } from 'react';
import { clipboardWriteText, emitTo, listen } from '@/bridge';
import { useRouteContext } from '@/shell';
import {
  enableQuickSearchFeed,
  feedQuickSearchIndex,
  loadVaultItem,
  loadVaultItems,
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
  const { session, encKey } = useRouteContext();

  useEffect(() => {
    const disableFeed = enableQuickSearchFeed();
    let live = true;
    loadVaultItems(session.token, encKey).then(
      (items) => {
        if (live) void feedQuickSearchIndex(items);
      },
      (error: unknown) => {
        console.warn(
          'Could not load the vault for quick search:',
          error instanceof Error ? error.message : error,
        );
      },
    );
    return () => {
      live = false;
      disableFeed();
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
        const item = await loadVaultItem(session.token, encKey, id);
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
  }, [session.token, encKey]);

  return null;
}
