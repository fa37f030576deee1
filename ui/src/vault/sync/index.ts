// Keeping the unlocked vault up to date with other devices, and the copy of it on this device.
export { SYNC_INTERVAL_MS, VaultSync } from './VaultSync';
export { flushVaultCopy, openVaultStore } from './openVaultStore';
export { keepsVaultCopy, setKeepVaultCopy } from './vaultCopySetting';
export { readVaultCopy } from './vaultCopy';
