// Whether the caller may change an item: always for a personal item; for an organization item
// only as an editor or manager of one of its collections (the service refuses viewers), so a
// viewer is not offered an action that can only fail.
import { useEffect, useState } from 'react';
import { getCollection } from '@/api';
import type { VaultItem } from '../items';

const LEVELS = ['viewer', 'editor', 'manager'] as const;

function rank(level: unknown): number {
  return typeof level === 'string' ? LEVELS.indexOf(level as (typeof LEVELS)[number]) : -1;
}

/** True when the level lets its holder change a collection's items. */
export function levelMayChange(level: unknown): boolean {
  return rank(level) >= rank('editor');
}

/** The caller's level in one collection, from the collection's detail; null when unknown. */
async function myLevelIn(token: string, collectionId: string | number): Promise<string | null> {
  const answer = (await getCollection(token, collectionId)) as { data?: Record<string, unknown> };
  const level = answer?.data?.my_access_level;
  return typeof level === 'string' ? level : null;
}

/**
 * Whether to offer the actions that change the item: null while the organization item's levels
 * are being read. When they cannot be read, the actions are offered: the service still refuses
 * what the level does not allow, and says so.
 */
export function useMayChangeItem(token: string, item: VaultItem): boolean | null {
  const told = item.access;
  // One text for the collection ids, so the effect runs again only when they change.
  const key = item.collections.map((c) => String(c.id)).join(',');
  const [fromCollections, setFromCollections] = useState<{ key: string; may: boolean } | null>(
    null,
  );
  useEffect(() => {
    if (key === '' || told !== undefined) return;
    let current = true;
    Promise.all(key.split(',').map((id) => myLevelIn(token, id))).then(
      (levels) => current && setFromCollections({ key, may: levels.some(levelMayChange) }),
      () => current && setFromCollections({ key, may: true }),
    );
    return () => {
      current = false;
    };
  }, [token, key, told]);
  if (key === '') return true;
  if (told !== undefined) return levelMayChange(told);
  return fromCollections && fromCollections.key === key ? fromCollections.may : null;
}
