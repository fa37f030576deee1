import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Button, Card, SignOutIcon, TextField } from '@/kit';
import type { Session } from '@/shell';
import { AuthFrame } from './AuthFrame';
import { failureMessage, unlockSession, type UnlockOperation } from './signIn';
import './auth.css';

export interface UnlockScreenProps {
  /** The stored session: its e-mail, salt and count; its token is not reused. */
  session: Session;
  onUnlock: UnlockOperation;
  /** The shell's lock operation: ends the stored session and shows sign-in. */
  onSwitchAccount: () => void | Promise<void>;
}

export function UnlockScreen({ session, onUnlock, onSwitchAccount }: UnlockScreenProps) {
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A screen that was left meanwhile (switch account, lock) must not open the vault after all.
  const unlockIfShown: UnlockOperation = (next, key, offline) =>
    mounted.current
      ? onUnlock(next, key, offline)
      : Promise.reject(new Error('The screen was left.'));

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    if (password === '') {
      event.currentTarget.reportValidity();
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await unlockSession(session, password, unlockIfShown);
    } catch (failure) {
      if (mounted.current) setError(failureMessage(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <AuthFrame
      heading="Welcome back"
      lead={`Enter your master password to unlock ${session.email}.`}
    >
      <Card className="auth-card">
        <form className="auth-form" noValidate onSubmit={(e) => void submit(e)}>
          <TextField
            label="Master password"
            type="password"
            name="password"
            autoComplete="current-password"
            required
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          {error && (
            <p className="auth-error" role="alert">
              {error}
            </p>
          )}
          <Button type="submit" className="auth-submit" disabled={busy}>
            {busy ? 'Unlocking…' : 'Unlock'}
          </Button>
        </form>
      </Card>
      <button
        type="button"
        className="auth-link auth-switch"
        onClick={() => void onSwitchAccount()}
      >
        <SignOutIcon size={14} />
        Not {session.email}? Log in as someone else
      </button>
    </AuthFrame>
  );
}
