import { useEffect, useRef, useState, type FormEvent } from 'react';
import { BRAND_NAME, BRAND_TAGLINE, Button, Card, TextField } from '@/kit';
import { AuthFrame } from './AuthFrame';
import { SignUpLine } from './SignUpLine';
import { VerificationPanel } from './VerificationPanel';
import {
  endToken,
  failureMessage,
  isWellFormedEmail,
  signIn,
  type UnlockOperation,
} from './signIn';
import './auth.css';

export interface SignInScreenProps {
  /** The shell's unlock operation. */
  onUnlock: UnlockOperation;
  /** A line about the saved session, shown until the user signs in. */
  notice?: string | undefined;
}

export function SignInScreen({ onUnlock, notice }: SignInScreenProps) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Set while the address waits for verification: the address as typed and the login token.
  const [pending, setPending] = useState<{ email: string; token: string } | null>(null);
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

  // The token of an unverified login serves only to resend the e-mail; leaving the panel ends it.
  const leaveVerification = () => {
    if (pending) endToken(pending.token);
    setPending(null);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const address = email.trim();
    const form = event.currentTarget;
    if (address === '' || password === '' || !isWellFormedEmail(address)) {
      form.reportValidity();
      return;
    }
    setError(null);
    leaveVerification();
    setBusy(true);
    try {
      const outcome = await signIn(address, password, unlockIfShown);
      if (mounted.current && outcome.kind === 'verify') {
        setPending({ email: address, token: outcome.token });
      }
    } catch (failure) {
      if (mounted.current) setError(failureMessage(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <AuthFrame heading={`Sign in to ${BRAND_NAME}`} lead={`${BRAND_TAGLINE}.`}>
      <Card className="auth-card">
        {pending ? (
          <VerificationPanel
            email={pending.email}
            token={pending.token}
            onBack={leaveVerification}
          />
        ) : (
          <form className="auth-form" noValidate onSubmit={(e) => void submit(e)}>
            {notice && <p className="auth-notice">{notice}</p>}
            <TextField
              label="Email"
              type="email"
              name="email"
              autoComplete="username"
              required
              autoFocus
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
            <TextField
              label="Master password"
              type="password"
              name="password"
              autoComplete="current-password"
              required
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            {error && (
              <p className="auth-error" role="alert">
                {error}
              </p>
            )}
            <Button type="submit" className="auth-submit" disabled={busy}>
              {busy ? 'Logging in…' : 'Log in'}
            </Button>
          </form>
        )}
      </Card>
      <SignUpLine />
    </AuthFrame>
  );
}
