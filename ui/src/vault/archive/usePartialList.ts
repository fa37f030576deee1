import { useCallback, useEffect, useState } from 'react';
import { useRouteContext } from '@/shell';
import { errorMessage, type VaultItem } from '../items';

export type PartialListState<T> =
  { status: 'loading' } | { status: 'error'; message: string } | { status: 'ready'; value: T };

/**
 * Loads part of the vault (the archive, the trash) each time the page shows. What it holds is
 * never fed to the quick-search index: the index must describe the whole live vault.
 */
export function usePartialList<T extends { items: VaultItem[] }>(
  load: (token: string, encKey: CryptoKey) => Promise<T>,
  fallback: string,
) {
  const { session, encKey } = useRouteContext();
  const [state, setState] = useState<PartialListState<T>>({ status: 'loading' });
  useEffect(() => {
    let current = true;
    load(session.token, encKey).then(
      (value) => current && setState({ status: 'ready', value }),
      (error: unknown) =>
        current && setState({ status: 'error', message: errorMessage(error, fallback) }),
    );
    return () => {
      current = false;
    };
  }, [session.token, encKey, load, fallback]);
  /** Takes one row out after a successful action; the page does not load again. */
  const dropItem = useCallback((id: VaultItem['id']) => {
    setState((previous) =>
      previous.status === 'ready'
        ? {
            status: 'ready',
            value: { ...previous.value, items: previous.value.items.filter((i) => i.id !== id) },
          }
        : previous,
    );
  }, []);
  /**
   * After a write refused because the item changed elsewhere: the row shows the item as it is
   * now, or goes when the item no longer belongs on this page (`belongs`).
   */
  const showCurrent = useCallback((current: VaultItem, belongs: boolean) => {
    setState((previous) =>
      previous.status === 'ready'
        ? {
            status: 'ready',
            value: {
              ...previous.value,
              items: belongs
                ? previous.value.items.map((i) => (i.id === current.id ? current : i))
                : previous.value.items.filter((i) => i.id !== current.id),
            },
          }
        : previous,
    );
  }, []);
  return { state, dropItem, showCurrent };
}
