// Test support: an opened vault item with only the fields a test cares about set.
import type { VaultItem } from '../items';

export function testItem(
  type: string,
  data: Record<string, unknown>,
  extra: Partial<VaultItem> = {},
): VaultItem {
  return {
    id: 1,
    type,
    data,
    updatedAt: null,
    vaultIds: [],
    archivedAt: null,
    deletedAt: null,
    revision: null,
    collections: [],
    ...extra,
  };
}
