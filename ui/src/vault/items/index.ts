// Vault items: the model, its encryption records and API, item types, shared hooks and icons.
export { ageInDays, OLD_AFTER_DAYS, passwordHealth, recentItems } from './health';
export { CountdownRing, ItemIcon, itemIconElement, TypeTile, typeTint } from './ItemIcon';
export {
  filterItems,
  greetingName,
  sameItems,
  searchText,
  secondLine,
  shortDate,
  splitCode,
} from './presentation';
export { errorMessage, useVaultItems } from './useVaultItems';
export { displayName, fieldText, isActive, type ItemPayload, type VaultItem } from './vaultItem';
export { useAnimatedNumber } from './useAnimatedNumber';
export {
  type FieldDefinition,
  ITEM_TYPES,
  itemTypeInfo,
  type ItemTypeInfo,
  type ItemTypeKey,
  typeColor,
} from './itemTypes';
export { useTotpTicker } from './useTotpTicker';
export { copyWithToast } from './copyToClipboard';
export {
  createVaultItem,
  deleteItemForever,
  type ItemRecord,
  loadVaultItem,
  openItemRecord,
  openItemRecords,
  removeItemFromVault,
  restoreTrashedItem,
  ARCHIVE_STATE_UNKNOWN,
  setItemArchived,
  toggleItemArchived,
  updateVaultItem,
  type ItemRef,
} from './itemRecords';
export { ITEM_CHANGED, ItemChangedError } from './itemApi';
export {
  loadArchivedItems,
  loadTrash,
  loadTrashedItems,
  loadVaultItems,
  type TrashContents,
} from './vaultLoads';
export {
  closeVaultStore,
  currentVaultStore,
  heldItem,
  holdVaultStore,
  type ReadySnapshot,
  type VaultCopyContents,
  type VaultSnapshot,
  type VaultStore,
  type VaultStoreOptions,
  vaultStoreFor,
} from './vaultStore';
export { useVaultItem } from './useVaultItem';
export { validateItem } from './validation';
export {
  enableQuickSearchFeed,
  refreshQuickSearchIndex,
  feedQuickSearchIndex,
  quickSearchEntries,
} from './quickSearchFeed';
export { ItemSummary, summaryLine } from './ItemSummary';
export { ConfirmDialog } from './ConfirmDialog';
export { useWriteControl, type WriteControlProps } from './writeControl';
export {
  CollectionItemOpenerContext,
  loadItemForDetail,
  openRecordForDetail,
  type CollectionItemOpener,
  type CollectionItemSeal,
} from './organizationItems';
