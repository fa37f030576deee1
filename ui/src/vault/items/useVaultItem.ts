import { useEffect, useState } from 'react';
import { useRouteContext } from '@/shell';
import { loadVaultItem } from './itemRecords';
import { errorMessage } from './useVaultItems';
import type { VaultItem } from './vaultItem';
import { heldItem } from './vaultStore';

type Loaded = { id: string; item: VaultItem } | { id: string; error: string };

/**
 * One item, opened for the screen that shows it: null while it loads, then the item or the
 * message to show. An answer for an id the screen has left is dropped. `load` opens the record
 * (personal items only by default). While the vault is open from the copy on this device the
 * service cannot be asked: the item comes from what the vault store holds.
 */
export function useVaultItem(
  id: string,
  fallback: string,
  load: typeof loadVaultItem = loadVaultItem,
): Loaded | null {
  const { session, encKey, offline } = useRouteContext();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  useEffect(() => {
    let current = true;
    const opened = offline ? heldItem(session.token, encKey, id) : load(session.token, encKey, id);
    opened.then(
      (item) => current && setLoaded({ id, item }),
      (error: unknown) => current && setLoaded({ id, error: errorMessage(error, fallback) }),
    );
    return () => {
      current = false;
    };
  }, [session.token, encKey, id, fallback, load, offline]);
  return loaded && loaded.id === id ? loaded : null;
}
