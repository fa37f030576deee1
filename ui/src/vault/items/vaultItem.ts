// The in-memory item and the small read helpers every screen uses on its payload.

export type ItemPayload = Record<string, unknown>;

export interface ItemCollectionRef {
  id: string | number;
  name: string;
}

export interface VaultItem {
  id: string | number;
  type: string;
  updatedAt: string | null;
  vaultIds: Array<string | number>;
  archivedAt: string | null;
  deletedAt: string | null;
  /**
   * The record's revision when it was read; every write names it, so one made against an old
   * copy is refused instead of undoing a change made elsewhere. Null: the service keeps none.
   */
  revision: number | null;
  /**
   * An organization item's access level for the caller (viewer, editor, manager), when the
   * service says; absent for personal items and from services that do not tell it.
   */
  access?: string;
  data: ItemPayload;
  collections: ItemCollectionRef[];
}

/** The payload value of a field as text; anything that is not a string counts as empty. */
export function fieldText(data: ItemPayload, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

export function displayName(item: Pick<VaultItem, 'data'>): string {
  return fieldText(item.data, 'name') || 'Untitled';
}

export function isActive(item: VaultItem): boolean {
  return item.archivedAt === null && item.deletedAt === null;
}
