import './account.css';
import { useEffect, useId, useState } from 'react';
import { Card, Switch, useToast } from '@/kit';
import { keepsVaultCopy, setKeepVaultCopy } from '@/vault';
import {
  CLEAR_CLIPBOARD_CHOICES,
  LOCK_AFTER_CHOICES,
  loadDeviceSettings,
  saveDeviceSettings,
  type Choice,
  type DeviceSettings,
} from './deviceSettings';

export const DEVICE_SETTINGS_LOAD_FAILED = 'Could not load the settings of this device.';
export const DEVICE_SETTINGS_SAVE_FAILED = 'Could not save that setting.';
export const VAULT_COPY_LABEL = 'Keep an encrypted copy of the vault on this device';
export const VAULT_COPY_HELPER =
  'Lets your vault open at once when you unlock, sealed under your master password. Turning it off removes every copy from this device.';
export const VAULT_COPY_REMOVE_FAILED = 'Could not remove the copies of the vault on this device.';

/**
 * The "This device" section of Settings: when an unattended vault locks itself, when a copied
 * secret leaves the clipboard, and whether an encrypted copy of the vault is kept. All apply to
 * this computer only.
 */
export function ThisDeviceSection() {
  const [settings, setSettings] = useState<DeviceSettings | null>(null);
  const [failed, setFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const { showToast } = useToast();

  useEffect(() => {
    let active = true;
    loadDeviceSettings().then(
      (loaded) => active && setSettings(loaded),
      () => active && setFailed(true),
    );
    return () => {
      active = false;
    };
  }, []);

  const change = async (field: keyof DeviceSettings, value: number) => {
    if (!settings) return;
    const previous = settings;
    setSettings({ ...settings, [field]: value });
    setSaving(true);
    try {
      setSettings(await saveDeviceSettings({ [field]: value }));
    } catch (error) {
      // The choice did not take: show what is really in force.
      setSettings(previous);
      showToast(
        error instanceof Error && error.message ? error.message : DEVICE_SETTINGS_SAVE_FAILED,
        'danger',
      );
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="account-section" aria-labelledby="this-device-title">
      <h2 id="this-device-title" className="account-section__title">
        This device
      </h2>
      <Card className="account-card">
        {failed && <p className="account-card__line">{DEVICE_SETTINGS_LOAD_FAILED}</p>}
        {!failed && !settings && <p className="account-card__line">Loading…</p>}
        {settings && (
          <>
            <ChoiceRow
              label="Lock after inactivity"
              helper="Locks the vault when neither window has been used for this long."
              choices={LOCK_AFTER_CHOICES}
              value={settings.lockAfterMinutes}
              disabled={saving}
              onChange={(value) => void change('lockAfterMinutes', value)}
            />
            <ChoiceRow
              label="Clear copied secrets after"
              helper="Empties the clipboard if it still holds the copied password or code."
              choices={CLEAR_CLIPBOARD_CHOICES}
              value={settings.clearClipboardSeconds}
              disabled={saving}
              onChange={(value) => void change('clearClipboardSeconds', value)}
            />
          </>
        )}
        <VaultCopyRow />
      </Card>
    </section>
  );
}

interface ChoiceRowProps {
  label: string;
  helper: string;
  choices: readonly Choice[];
  value: number;
  disabled: boolean;
  onChange(value: number): void;
}

function ChoiceRow({ label, helper, choices, value, disabled, onChange }: ChoiceRowProps) {
  const id = useId();
  return (
    <div className="account-row">
      <div className="account-row__text">
        <label htmlFor={id} className="account-row__label">
          {label}
        </label>
        <p className="account-row__helper">{helper}</p>
      </div>
      <select
        id={id}
        className="kit-field__input account-row__select"
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(Number(event.target.value))}
      >
        {choices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    </div>
  );
}

/** The copy of the vault on this device: on unless turned off here; off removes every copy. */
function VaultCopyRow() {
  const [keep, setKeep] = useState(keepsVaultCopy);
  const [saving, setSaving] = useState(false);
  const { showToast } = useToast();
  const change = async (next: boolean) => {
    setKeep(next);
    setSaving(true);
    try {
      await setKeepVaultCopy(next);
    } catch (error) {
      // Turned off, it stays off: no new copy is written, even if an old one could not go.
      showToast(
        error instanceof Error && error.message ? error.message : VAULT_COPY_REMOVE_FAILED,
        'danger',
      );
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="account-row">
      <div className="account-row__text">
        <span className="account-row__label">{VAULT_COPY_LABEL}</span>
        <p className="account-row__helper">{VAULT_COPY_HELPER}</p>
      </div>
      <Switch
        label={VAULT_COPY_LABEL}
        checked={keep}
        disabled={saving}
        onChange={(next) => void change(next)}
      />
    </div>
  );
}
