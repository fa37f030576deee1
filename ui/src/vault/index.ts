// The vault: items and their encryption, home, list, detail, editor, generator, quick search.
export { vaultRoutes, type VaultRoute } from './routes';
export { QuickSearchBridge } from './QuickSearchBridge';
export { ItemIcon, TypeTile, CountdownRing } from './ItemIcon';
export { ScoreGauge, scoreRating } from './ScoreGauge';
export { HiddenValue } from './HiddenValue';
export { useTotpTicker } from './useTotpTicker';
export {
  ITEM_TYPES,
  itemTypeInfo,
  type ItemTypeKey,
  type FieldDefinition,
  type ItemTypeInfo,
} from './itemTypes';
export { generatePassword, DEFAULT_GENERATOR_SETTINGS, type GeneratorSettings } from './generator';
export type { VaultItem, ItemPayload } from './vaultItem';
export {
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
} from './itemRecords';
export { TypePicker } from './TypePicker';
export { ItemFormFields } from './ItemForm';
export { validateItem } from './validation';
