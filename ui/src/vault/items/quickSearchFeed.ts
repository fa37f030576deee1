// Feeds the host's quick-search index with what the main window has loaded. The index holds
// names and list lines only, never a secret value.
import { invoke } from '@/bridge';
import { secondLine } from './presentation';
import { fieldText, isActive, type VaultItem } from './vaultItem';
import { vaultStoreFor } from './vaultStore';

export interface QuickSearchEntry {
  id: string;
  type: string;
  name: string;
  subtitle: string;
}

/** One entry per live, unarchived item; one-time codes are left out of the subtitle. */
export function quickSearchEntries(items: readonly VaultItem[]): QuickSearchEntry[] {
  return items.filter(isActive).map((item) => ({
    id: String(item.id),
    type: item.type,
    name: fieldText(item.data, 'name'),
    subtitle: secondLine(item),
  }));
}

// Feeding happens only while the unlocked layout has the bridge mounted, so a load that ends
// after the vault was locked cannot refill the index the lock just cleared.
let mounted = 0;

export function enableQuickSearchFeed(): () => void {
  mounted++;
  return () => {
    mounted--;
  };
}

export async function feedQuickSearchIndex(items: readonly VaultItem[]): Promise<void> {
  if (mounted === 0) return;
  try {
    await invoke('quicksearch_set_index', { entries: quickSearchEntries(items) });
  } catch (error) {
    // The quick-search window then finds stale or no entries; the vault itself is unaffected.
    console.warn(
      'Could not update the quick-search index:',
      error instanceof Error ? error.message : error,
    );
  }
}

/**
 * Loads the vault again and feeds the index from the whole of it, even when nothing changed (the
 * index may have been cleared meanwhile). Screens that show part of the vault (archive, trash)
 * ask for this after they bring an item back.
 */
export async function refreshQuickSearchIndex(token: string, encKey: CryptoKey): Promise<void> {
  if (mounted === 0) return;
  try {
    const { items } = await vaultStoreFor(token, encKey).refresh();
    await feedQuickSearchIndex(items);
  } catch (error) {
    console.warn(
      'Could not refresh the quick-search index:',
      error instanceof Error ? error.message : error,
    );
  }
}
