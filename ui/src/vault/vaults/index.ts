// Vaults: the list of vaults and the page of one vault.
export { VaultsPage } from './VaultsPage';
export { VaultPage } from './VaultPage';
