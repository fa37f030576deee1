import './masterPassword.css';
import { useState, type FormEvent } from 'react';
import { Button, Card, TextField } from '@/kit';
import { useShell, type Session } from '@/shell';
import { CHANGE_FAILED } from './changeFlow';
import { runPasswordChange } from './changeRunner';
import { validatePasswordChange } from './validation';

interface ChangePasswordCardProps {
  session: Session;
  encKey: CryptoKey;
  /** Replaces the page's reload after a change (tests). */
  reload?: () => void;
  /** The first wait before an upload is retried (tests). */
  backoffMs?: number;
}

/** "Change master password": re-seals every personal item under the new password. */
export function ChangePasswordCard({
  session,
  encKey,
  reload,
  backoffMs,
}: ChangePasswordCardProps) {
  const shell = useShell();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const invalid = validatePasswordChange(current, next, confirmation);
    if (invalid) {
      setError(invalid);
      return;
    }
    setBusy(true);
    try {
      const refused = await runPasswordChange(
        { session, encKey, currentPassword: current, newPassword: next },
        { shell, reload, backoffMs },
      );
      if (refused) {
        setError(refused);
      } else {
        setCurrent('');
        setNext('');
        setConfirmation('');
      }
    } catch {
      setError(CHANGE_FAILED);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card className="account-card">
      <div>
        <h3 className="account-card__title">Change master password</h3>
        <p className="account-card__line">
          Re-encrypts every personal vault item under the new password. You&apos;ll need to unlock
          again afterward.
        </p>
      </div>
      <form className="master-password-form" noValidate onSubmit={(e) => void submit(e)}>
        <TextField
          label="Current password"
          type="password"
          autoComplete="current-password"
          value={current}
          onChange={(e) => setCurrent(e.target.value)}
        />
        <TextField
          label="New password"
          type="password"
          autoComplete="new-password"
          value={next}
          onChange={(e) => setNext(e.target.value)}
        />
        <TextField
          label="Confirm new password"
          type="password"
          autoComplete="new-password"
          value={confirmation}
          onChange={(e) => setConfirmation(e.target.value)}
        />
        {error && (
          <p className="master-password-form__error" role="alert">
            {error}
          </p>
        )}
        <div>
          <Button type="submit" disabled={busy}>
            {busy ? 'Changing…' : 'Change password'}
          </Button>
        </div>
      </form>
    </Card>
  );
}
