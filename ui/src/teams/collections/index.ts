// Collections' key layer: the device's key cache, the operations that use collection keys, and
// the rotation bundle.
export {
  COLLECTION_KEY_UNAVAILABLE,
  addMemberToCollection,
  addServiceAccountToCollection,
  createCollection,
  getCollectionKey,
  openCollectionItem,
  removeMemberFromCollection,
  removeServiceAccountFromCollection,
  rotateCollectionKey,
  sealCollectionItem,
  sendWithCollectionKey,
  type CollectionItemSeal,
  type SealedCollectionItem,
} from './collectionKeys';
export {
  COLLECTION_CACHE_KEY,
  forgetCollectionKey,
  readCollectionCache,
  type CollectionKey,
} from './keyCache';
export { collectionRoutes } from './routes';
export { addCollectionItem, type NewCollectionItem } from './collectionItems';
export { buildRotationBundle, type RotationBundle } from './rotationBundle';
