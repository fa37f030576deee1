import { useEffect, useState } from 'react';
import { ApiError } from '@/api';
import { useRouteContext } from '@/shell';
import { loadVaultItems } from './itemRecords';
import { feedQuickSearchIndex } from './quickSearchFeed';
import type { VaultItem } from './vaultItem';

export type VaultItemsState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  /** `loadedAt`: when the answer arrived, for ages that should not drift while shown. */
  | { status: 'ready'; items: VaultItem[]; loadedAt: number };

/** The apiError's message, or the screen's own sentence for anything else. */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof ApiError ? error.message : fallback;
}

/**
 * Loads and opens the vault each time the screen shows or `reloadKey` changes; a load that ends
 * after the screen went away or after a newer load began is dropped.
 */
export function useVaultItems(
  reloadKey = 0,
  fallback = 'Could not load your vault.',
): VaultItemsState {
  const { session, encKey } = useRouteContext();
  const [result, setResult] = useState<{ key: unknown; state: VaultItemsState } | null>(null);
  const requestKey = `${session.token}:${reloadKey}`;
  useEffect(() => {
    let current = true;
    loadVaultItems(session.token, encKey).then(
      (items) => {
        if (!current) return;
        setResult({ key: requestKey, state: { status: 'ready', items, loadedAt: Date.now() } });
        void feedQuickSearchIndex(items);
      },
      (error: unknown) => {
        if (!current) return;
        setResult({
          key: requestKey,
          state: { status: 'error', message: errorMessage(error, fallback) },
        });
      },
    );
    return () => {
      current = false;
    };
  }, [session.token, encKey, requestKey, fallback]);
  return result && result.key === requestKey ? result.state : { status: 'loading' };
}
