// Collection keys: obtaining one on this device, creating a collection, granting access,
// removal with rotation, rotation on demand and sealing or opening a collection item. Screens
// call these and do no cryptography of their own.
import {
  ApiError,
  addCollectionMember,
  addCollectionServiceAccount,
  createCollection as createCollectionCall,
  getCollection,
  removeCollectionMember as removeCollectionMemberCall,
  removeCollectionServiceAccount as removeCollectionServiceAccountCall,
  rotateCollectionKey as rotateCollectionKeyCall,
} from '@/api';
import {
  importKeyB64,
  importPublicKeyB64,
  openText,
  randomKeyB64,
  rsaUnwrapKey,
  rsaWrapKey,
  sealText,
  unwrapItemKey,
  wrapItemKey,
} from '@/crypto';
import { ensureKeyPair, lookupOwnPublicKey, lookupPublicKey, type UserRecord } from '@/keys';
import type { CollectionItemOpener, CollectionItemSeal } from '@/vault';
import {
  cachedCollectionKey,
  forgetCollectionKey,
  rememberCollectionKey,
  type CollectionKey,
} from './keyCache';
import { dataObject, readCollectionKeyFields } from './records';
import { buildRotationBundle, type LeftOut } from './rotationBundle';

export const COLLECTION_KEY_UNAVAILABLE = "Can't unlock this collection's key on this device.";

/**
 * The collection key: from the cache, else unwrapped from the caller's own wrap. None when the
 * device cannot obtain it; failures are not reported (the caller's operation names them).
 */
export async function getCollectionKey(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
): Promise<CollectionKey | null> {
  const cached = await cachedCollectionKey(collectionId, encKey);
  if (cached) return cached;
  try {
    const fields = readCollectionKeyFields(dataObject(await getCollection(token, collectionId)));
    if (!fields.wrappedCollectionKey) return null;
    const privateKey = await ensureKeyPair(token, me, encKey);
    const key = {
      keyB64: await rsaUnwrapKey(fields.wrappedCollectionKey, privateKey),
      keyVersion: fields.keyVersion,
    };
    await rememberCollectionKey(collectionId, fields.organizationId, key, encKey);
    return key;
  } catch {
    return null;
  }
}

async function requireCollectionKey(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
): Promise<CollectionKey> {
  const key = await getCollectionKey(token, encKey, me, collectionId);
  if (!key) throw new Error(COLLECTION_KEY_UNAVAILABLE);
  return key;
}

/**
 * Runs a call made with a cached key. When the service refuses it as out of date (409), the
 * cached key is dropped so the next attempt reads the collection again; the refusal is passed on.
 */
async function withCurrentKey<T>(collectionId: number, call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    if (error instanceof ApiError && error.status === 409) forgetCollectionKey(collectionId);
    throw error;
  }
}

export async function createCollection(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  orgId: string,
  name: string,
  description?: string,
): Promise<Record<string, unknown>> {
  const privateKey = await ensureKeyPair(token, me, encKey);
  const own = await lookupOwnPublicKey(token, me.email, privateKey);
  const keyB64 = randomKeyB64();
  const answer = await createCollectionCall(token, orgId, {
    name,
    description: description || undefined,
    wrapped_collection_key: await rsaWrapKey(keyB64, own),
  });
  const data = dataObject(answer);
  const keyVersion = typeof data.key_version === 'number' ? data.key_version : 1;
  await rememberCollectionKey(Number(data.id), orgId, { keyB64, keyVersion }, encKey);
  return data;
}

export async function addMemberToCollection(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  email: string,
  accessLevel: string,
): Promise<void> {
  const key = await requireCollectionKey(token, encKey, me, collectionId);
  const found = await lookupPublicKey(token, email);
  const wrapped = await rsaWrapKey(key.keyB64, await importPublicKeyB64(found.public_key));
  await withCurrentKey(collectionId, () =>
    addCollectionMember(token, collectionId, {
      user_id: found.user_id,
      access_level: accessLevel,
      wrapped_collection_key: wrapped,
      key_version: key.keyVersion,
    }),
  );
}

export async function addServiceAccountToCollection(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  account: { id: number; public_key: string },
  accessLevel: string,
): Promise<void> {
  const key = await requireCollectionKey(token, encKey, me, collectionId);
  const wrapped = await rsaWrapKey(key.keyB64, await importPublicKeyB64(account.public_key));
  await withCurrentKey(collectionId, () =>
    addCollectionServiceAccount(token, collectionId, {
      service_account_id: account.id,
      access_level: accessLevel,
      wrapped_collection_key: wrapped,
      key_version: key.keyVersion,
    }),
  );
}

/** Draws a new key, builds the bundle and sends it with `send`; caches the new key after. */
async function rotate(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  orgId: string,
  leftOut: LeftOut,
  send: (bundle: object) => Promise<unknown>,
): Promise<void> {
  const old = await requireCollectionKey(token, encKey, me, collectionId);
  const newKeyB64 = randomKeyB64();
  const [oldKey, newKey] = await Promise.all([importKeyB64(old.keyB64), importKeyB64(newKeyB64)]);
  const bundle = await buildRotationBundle(
    token,
    collectionId,
    { oldKey, oldKeyVersion: old.keyVersion, newKeyB64, newKey },
    leftOut,
  );
  await withCurrentKey(collectionId, () => send(bundle));
  if (leftOut.userId !== undefined && String(leftOut.userId) === String(me.id)) {
    // A manager who removed themself holds no wrap of the new key: nothing to keep.
    forgetCollectionKey(collectionId);
    return;
  }
  await rememberCollectionKey(
    collectionId,
    orgId,
    { keyB64: newKeyB64, keyVersion: old.keyVersion + 1 },
    encKey,
  );
}

export function removeMemberFromCollection(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  orgId: string,
  userId: string | number,
): Promise<void> {
  return rotate(token, encKey, me, collectionId, orgId, { userId }, (bundle) =>
    removeCollectionMemberCall(token, collectionId, userId, bundle),
  );
}

export function removeServiceAccountFromCollection(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  orgId: string,
  serviceAccountId: number,
): Promise<void> {
  return rotate(token, encKey, me, collectionId, orgId, { serviceAccountId }, (bundle) =>
    removeCollectionServiceAccountCall(token, collectionId, serviceAccountId, bundle),
  );
}

export function rotateCollectionKey(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  orgId: string,
): Promise<void> {
  return rotate(token, encKey, me, collectionId, orgId, {}, (bundle) =>
    rotateCollectionKeyCall(token, collectionId, bundle),
  );
}

export interface SealedCollectionItem {
  ciphertext: string;
  iv: string;
  wrapped_item_key: string;
  wrapped_item_key_iv: string;
  key_version: number;
}

/** Seals a payload under a fresh item key wrapped under the collection key. */
export async function sealCollectionItem(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
  collectionId: number,
  payload: string,
): Promise<SealedCollectionItem> {
  const key = await requireCollectionKey(token, encKey, me, collectionId);
  const itemKeyB64 = randomKeyB64();
  const [itemKey, collectionKey] = await Promise.all([
    importKeyB64(itemKeyB64),
    importKeyB64(key.keyB64),
  ]);
  const sealed = await sealText(payload, itemKey);
  const wrapped = await wrapItemKey(itemKeyB64, collectionKey);
  return {
    ciphertext: sealed.ciphertext,
    iv: sealed.iv,
    wrapped_item_key: wrapped.wrappedItemKey,
    wrapped_item_key_iv: wrapped.wrappedItemKeyIv,
    key_version: key.keyVersion,
  };
}

/**
 * Runs a call that carries an item-key wrap made with the cached key (creating a collection
 * item); a 409 drops the cached key so that trying again reads the collection afresh.
 */
export function sendWithCollectionKey<T>(collectionId: number, call: () => Promise<T>): Promise<T> {
  return withCurrentKey(collectionId, call);
}

// The fields of an organization item record that lead to its item key: the vault's shape, since
// the vault's item detail opens organization items with `openCollectionItem`.
export type { CollectionItemSeal };

/** Opens an organization item's payload: collection key, then item key, then the payload. */
export const openCollectionItem: CollectionItemOpener = async (token, encKey, me, item) => {
  const key = await requireCollectionKey(token, encKey, me, item.collectionId);
  const collectionKey = await importKeyB64(key.keyB64);
  let itemKeyB64: string;
  try {
    itemKeyB64 = await unwrapItemKey(item.wrappedItemKey, item.wrappedItemKeyIv, collectionKey);
  } catch (error) {
    // The cached key may be older than the item's wrap (a rotation elsewhere): read it afresh.
    forgetCollectionKey(item.collectionId);
    const fresh = await requireCollectionKey(token, encKey, me, item.collectionId);
    if (fresh.keyB64 === key.keyB64) throw error;
    itemKeyB64 = await unwrapItemKey(
      item.wrappedItemKey,
      item.wrappedItemKeyIv,
      await importKeyB64(fresh.keyB64),
    );
  }
  return openText(item.ciphertext, item.iv, await importKeyB64(itemKeyB64));
};
