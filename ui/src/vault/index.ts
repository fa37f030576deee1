// The vault: items and their encryption, home, list, detail, editor, generator, quick search.
export { vaultRoutes, type VaultRoute } from './routes';
export { QuickSearchBridge } from './quicksearch';
export { keepsVaultCopy, openVaultStore, setKeepVaultCopy, VaultSync } from './sync';
export {
  ItemIcon,
  TypeTile,
  CountdownRing,
  useTotpTicker,
  ITEM_TYPES,
  itemTypeInfo,
  type ItemTypeKey,
  type FieldDefinition,
  type ItemTypeInfo,
  type VaultItem,
  type ItemPayload,
  openItemRecord,
  loadVaultItems,
  loadArchivedItems,
  loadTrashedItems,
  loadVaultItem,
  createVaultItem,
  updateVaultItem,
  toggleItemArchived,
  restoreTrashedItem,
  deleteItemForever,
  type ItemRecord,
  validateItem,
  refreshQuickSearchIndex,
  CollectionItemOpenerContext,
  type CollectionItemOpener,
  type CollectionItemSeal,
  useWriteControl,
  type WriteControlProps,
} from './items';
export { ScoreGauge, scoreRating } from './home';
export { HiddenValue } from './detail';
export { generatePassword, DEFAULT_GENERATOR_SETTINGS, type GeneratorSettings } from './generator';
export { TypePicker, ItemFormFields } from './editor';
