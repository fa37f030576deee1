import { invoke } from '@/bridge';

/** Settings of this computer, kept by the host (not by the account at the service). */
export interface DeviceSettings {
  /** Minutes without input in either window before the vault locks; 0 means never. */
  lockAfterMinutes: number;
  /** Seconds before a copied secret leaves the clipboard; 0 means never. */
  clearClipboardSeconds: number;
}

export interface Choice {
  value: number;
  label: string;
}

export const LOCK_AFTER_CHOICES: readonly Choice[] = [
  { value: 0, label: 'Never' },
  { value: 1, label: '1 minute' },
  { value: 5, label: '5 minutes' },
  { value: 15, label: '15 minutes' },
  { value: 30, label: '30 minutes' },
  { value: 60, label: '1 hour' },
];

export const CLEAR_CLIPBOARD_CHOICES: readonly Choice[] = [
  { value: 0, label: 'Never' },
  { value: 30, label: '30 seconds' },
  { value: 60, label: '1 minute' },
  { value: 120, label: '2 minutes' },
];

function isDeviceSettings(value: unknown): value is DeviceSettings {
  const v = value as Partial<DeviceSettings> | null;
  return typeof v?.lockAfterMinutes === 'number' && typeof v.clearClipboardSeconds === 'number';
}

function checked(value: unknown): DeviceSettings {
  if (!isDeviceSettings(value)) throw new Error('The settings of this device could not be read.');
  return value;
}

export async function loadDeviceSettings(): Promise<DeviceSettings> {
  return checked(await invoke<unknown>('device_settings_load'));
}

/** Stores the changed fields; answers the settings as now in force. */
export async function saveDeviceSettings(change: Partial<DeviceSettings>): Promise<DeviceSettings> {
  return checked(await invoke<unknown>('device_settings_save', { settings: change }));
}
