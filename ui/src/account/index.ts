// Account and settings: the Settings screen with the account's preferences, travel mode and
// deletion request, the settings of this device, and the host's lock requests.

export { accountRoutes } from './routes';
export { SettingsScreen } from './SettingsScreen';
export { ThisDeviceSection } from './ThisDeviceSection';
export { HostLockListener } from './HostLockListener';
export { MasterPasswordBackground } from './masterPassword';
export { LOCK_REQUESTED_EVENT, useHostLockRequests } from './useHostLockRequests';
export {
  CLEAR_CLIPBOARD_CHOICES,
  LOCK_AFTER_CHOICES,
  loadDeviceSettings,
  saveDeviceSettings,
  type DeviceSettings,
} from './deviceSettings';
