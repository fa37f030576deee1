// The item list with its type filters and search.
export { TypeBadge } from './ItemRow';
export { type VaultListOutletContext, VaultListScreen } from './VaultListScreen';
