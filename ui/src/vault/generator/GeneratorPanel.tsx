import { useState } from 'react';
import { Button, CopyIcon, RefreshIcon, StrengthMeter } from '@/kit';
import { copyWithToast } from '../items';
import {
  DEFAULT_GENERATOR_SETTINGS,
  generatePassword,
  SET_ORDER,
  type CharacterSetKey,
  type GeneratorSettings,
} from './generator';

const CHIP_LABELS: Record<CharacterSetKey, string> = {
  uppercase: 'A–Z',
  lowercase: 'a–z',
  numbers: '0–9',
  symbols: '#$&',
};

/** The panel's settings change only through this rule: the last enabled set stays on. */
export function toggleSet(settings: GeneratorSettings, key: CharacterSetKey): GeneratorSettings {
  const enabled = SET_ORDER.filter((k) => settings[k]);
  if (settings[key] && enabled.length === 1) return settings;
  return { ...settings, [key]: !settings[key] };
}

/** Length slider, character-set chips, the password and its copy buttons. */
export function GeneratorPanel() {
  const [settings, setSettings] = useState<GeneratorSettings>(DEFAULT_GENERATOR_SETTINGS);
  const [password, setPassword] = useState(() => generatePassword(DEFAULT_GENERATOR_SETTINGS));

  const apply = (next: GeneratorSettings) => {
    if (next === settings) return;
    setSettings(next);
    setPassword(generatePassword(next));
  };
  const copy = () => void copyWithToast(password, 'Password').then(() => undefined);

  return (
    <div className="vault-generator">
      <div className="vault-generator__output">
        <span
          className="vault-generator__password"
          data-testid="generated-password"
          title={password}
        >
          {password}
        </span>
        <button
          type="button"
          className="vault-icon-button"
          title="Generate new password"
          aria-label="Generate new password"
          onClick={() => setPassword(generatePassword(settings))}
        >
          <RefreshIcon size={16} />
        </button>
        <button
          type="button"
          className="vault-icon-button"
          title="Copy password"
          aria-label="Copy password"
          onClick={copy}
        >
          <CopyIcon size={16} />
        </button>
      </div>
      <StrengthMeter password={password} />
      <label className="vault-generator__length" htmlFor="vault-generator-length">
        <span>Length</span>
        <span>{settings.length}</span>
      </label>
      <input
        id="vault-generator-length"
        type="range"
        min={8}
        max={40}
        step={1}
        value={settings.length}
        onChange={(event) => apply({ ...settings, length: Number(event.target.value) })}
      />
      <div className="vault-chips" role="group" aria-label="Character sets">
        {SET_ORDER.map((key) => (
          <button
            key={key}
            type="button"
            className="vault-chip"
            aria-pressed={settings[key]}
            onClick={() => apply(toggleSet(settings, key))}
          >
            {CHIP_LABELS[key]}
          </button>
        ))}
      </div>
      <Button onClick={copy}>Copy password</Button>
    </div>
  );
}
