import { useId, useState, type FormEvent } from 'react';
import { apiErrorMessage } from '@/api';
import { Button, TextField } from '@/kit';
import type { VaultItem } from '@/vault';
import { itemNameOf, UnrecordedShareLinkError, type ShareOptions } from './shareLinks';

// Keep browser and password-manager autofill, auto-correction and capitals out of the PIN.
const QUIET = {
  autoComplete: 'off',
  autoCorrect: 'off',
  autoCapitalize: 'off',
  spellCheck: false,
  'data-lpignore': 'true',
  'data-1p-ignore': 'true',
  'data-form-type': 'other',
} as const;

export const EXPIRY_CHOICES: ReadonlyArray<{ label: string; hours?: number }> = [
  { label: 'Never expires' },
  { label: '1 hour', hours: 1 },
  { label: '1 day', hours: 24 },
  { label: '7 days', hours: 168 },
  { label: '30 days', hours: 720 },
];

// The service counts a PIN in characters (code points), so an emoji is one character, not two.
const PIN_MIN_CHARS = 4;
const PIN_MAX_CHARS = 128;

/** Why the service would refuse this PIN, or null; an empty PIN means none. */
function pinProblem(pin: string): string | null {
  if (pin === '') return null;
  const chars = [...pin].length;
  if (chars < PIN_MIN_CHARS) return 'PIN must be at least 4 characters.';
  if (chars > PIN_MAX_CHARS) return 'PIN must be 4 to 128 characters.';
  return null;
}

interface ShareFormProps {
  items: readonly VaultItem[];
  onCreate: (item: VaultItem, options: ShareOptions) => Promise<void>;
}

/** The create form: item, optional PIN, expiry and the one-view rule. */
export function ShareForm({ items, onCreate }: ShareFormProps) {
  const ids = useId();
  const [itemId, setItemId] = useState(() => (items[0] ? String(items[0].id) : ''));
  const [pin, setPin] = useState('');
  const [expiry, setExpiry] = useState(0);
  const [oneTime, setOneTime] = useState(false);
  const [error, setError] = useState('');
  const [creating, setCreating] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    const item = items.find((candidate) => String(candidate.id) === itemId);
    if (!item) return setError('Choose an item to share.');
    const pinError = pinProblem(pin);
    if (pinError) return setError(pinError);
    setError('');
    setCreating(true);
    try {
      const hours = EXPIRY_CHOICES[expiry]?.hours;
      await onCreate(item, {
        ...(pin !== '' ? { pin } : {}),
        ...(hours !== undefined ? { expiresInHours: hours } : {}),
        oneTime,
      });
      setPin('');
    } catch (failure) {
      setError(
        failure instanceof UnrecordedShareLinkError
          ? failure.message
          : apiErrorMessage(failure, 'Could not create the share link.'),
      );
    } finally {
      setCreating(false);
    }
  }

  return (
    <form className="sharing-form" onSubmit={(event) => void submit(event)} noValidate>
      <div className="kit-field">
        <label className="kit-field__label" htmlFor={`${ids}-item`}>
          Item to share
        </label>
        <select
          id={`${ids}-item`}
          className="kit-field__input"
          value={itemId}
          onChange={(event) => setItemId(event.target.value)}
        >
          {items.map((item) => (
            <option key={String(item.id)} value={String(item.id)}>
              {itemNameOf(item)}
            </option>
          ))}
        </select>
      </div>
      <TextField
        label="PIN (optional)"
        type="text"
        placeholder="At least 4 characters"
        value={pin}
        onChange={(event) => setPin(event.target.value)}
        {...QUIET}
      />
      <div className="kit-field">
        <label className="kit-field__label" htmlFor={`${ids}-expiry`}>
          Expires
        </label>
        <select
          id={`${ids}-expiry`}
          className="kit-field__input"
          value={expiry}
          onChange={(event) => setExpiry(Number(event.target.value))}
        >
          {EXPIRY_CHOICES.map((choice, index) => (
            <option key={choice.label} value={index}>
              {choice.label}
            </option>
          ))}
        </select>
      </div>
      <label className="sharing-check">
        <input
          type="checkbox"
          checked={oneTime}
          onChange={(event) => setOneTime(event.target.checked)}
        />
        Expire after one view
      </label>
      {error && (
        <p className="kit-field__error" role="alert">
          {error}
        </p>
      )}
      <div>
        <Button type="submit" disabled={creating}>
          {creating ? 'Creating…' : 'Create share link'}
        </Button>
      </div>
    </form>
  );
}
