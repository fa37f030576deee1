import { useEffect, useRef, useState } from 'react';
import { Button } from '@/kit';
import { resendVerificationEmail } from './signIn';

type ResendState = 'idle' | 'sending' | 'sent';

/** Shown instead of the form while the typed address still has to be verified. */
export function VerificationPanel({
  email,
  token,
  onBack,
}: {
  email: string;
  token: string;
  onBack: () => void;
}) {
  const [state, setState] = useState<ResendState>('idle');
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const resend = async () => {
    if (token === '' || state === 'sending') return;
    setState('sending');
    try {
      await resendVerificationEmail(token);
      if (mounted.current) setState('sent');
    } catch {
      // A failed resend says nothing: the button simply becomes usable again.
      if (mounted.current) setState('idle');
    }
  };

  return (
    <div className="auth-verify">
      <p className="auth-verify-text">
        Verify your email before using {email} in the desktop app — check your inbox for the link.
      </p>
      <Button
        variant="secondary"
        className="auth-submit"
        disabled={state === 'sending'}
        onClick={() => void resend()}
      >
        {state === 'sending' ? 'Sending…' : 'Resend verification email'}
      </Button>
      {state === 'sent' && (
        <p className="auth-sent" role="status">
          Verification email sent.
        </p>
      )}
      <button type="button" className="auth-link" onClick={onBack}>
        Back
      </button>
    </div>
  );
}
