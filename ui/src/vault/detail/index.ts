// The item detail dialog.
export { HiddenValue } from './HiddenValue';
export { ItemDetailDialog } from './ItemDetailDialog';
