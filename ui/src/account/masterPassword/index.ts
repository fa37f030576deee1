// The master password change that never strands an item, and the recovery key.
export { ChangePasswordCard } from './ChangePasswordCard';
export { RecoveryKeyCard } from './RecoveryKeyCard';
export { MasterPasswordBackground } from './MasterPasswordBackground';
