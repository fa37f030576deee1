// Adding an item to a collection: the payload sealed under a fresh item key, the item key
// wrapped under the collection key, and the name and website in plain text for the lists.
import { createItem } from '@/api';
import type { UserRecord } from '@/keys';
import { sealCollectionItem, sendWithCollectionKey } from './collectionKeys';

export interface NewCollectionItem {
  type: string;
  /** The item's values object, sealed as its JSON text. */
  payload: Record<string, unknown>;
}

function plainText(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

/**
 * Seals and creates the item in the collection. When the collection's key changed on another
 * device the service refuses it (409), the cached key is dropped, and trying again works.
 */
export async function addCollectionItem(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  orgId: string,
  collectionId: number,
  item: NewCollectionItem,
): Promise<unknown> {
  const sealed = await sealCollectionItem(
    token,
    encKey,
    me,
    collectionId,
    JSON.stringify(item.payload),
  );
  return sendWithCollectionKey(collectionId, () =>
    createItem(token, {
      type: item.type,
      ciphertext: sealed.ciphertext,
      iv: sealed.iv,
      name: plainText(item.payload.name),
      domain: plainText(item.payload.domain),
      org_vault_id: orgId,
      collection_ids: [collectionId],
      item_key_wraps: [
        {
          collection_id: collectionId,
          wrapped_item_key: sealed.wrapped_item_key,
          wrapped_item_key_iv: sealed.wrapped_item_key_iv,
          key_version: sealed.key_version,
        },
      ],
    }),
  );
}
