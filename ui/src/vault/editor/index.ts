// Adding and editing items: type picker, forms and validation.
export { TypePicker } from './TypePicker';
export { ItemFormFields } from './ItemForm';
export { AddItemDialog } from './AddItemDialog';
export { EditItemPage } from './EditItemPage';
