import { useState } from 'react';
import { apiErrorMessage, regenerateRecoveryKey } from '@/api';
import { deriveKeys, exportKeyB64, randomKeyB64, sealText } from '@/crypto';
import { Button, Card, TextField, useToast } from '@/kit';
import type { Session } from '@/shell';

export const RECOVERY_FAILED = 'Could not regenerate your recovery key.';

interface RecoveryKeyCardProps {
  session: Session;
  encKey: CryptoKey;
  hasRecoveryKey: boolean;
  /** The service holds a new key: the Settings screen fetches the user record again. */
  onChanged(): void;
}

/**
 * The recovery key: a random key shown once, whose derived key seals a copy of the encryption
 * key at the service. It shares the account's salt and iteration count with the password.
 */
export function RecoveryKeyCard({
  session,
  encKey,
  hasRecoveryKey,
  onChanged,
}: RecoveryKeyCardProps) {
  const [key, setKey] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const [mismatch, setMismatch] = useState(false);
  const [saving, setSaving] = useState(false);
  const { showToast } = useToast();

  const start = () => {
    setKey(randomKeyB64());
    setTyped('');
    setMismatch(false);
  };

  const confirm = async (shown: string) => {
    if (typed.trim() !== shown) {
      setMismatch(true);
      return;
    }
    setSaving(true);
    try {
      const recovery = await deriveKeys(shown, session.salt, session.kdfIterations);
      const sealed = await sealText(await exportKeyB64(encKey), recovery.encKey);
      await regenerateRecoveryKey(session.token, {
        new_recovery_key_hash: recovery.authKey,
        new_recovery_wrapped_key: sealed.ciphertext,
        new_recovery_wrapped_key_iv: sealed.iv,
      });
      showToast('Recovery key regenerated.', 'success');
      setKey(null);
      setTyped('');
      onChanged();
    } catch (error) {
      showToast(apiErrorMessage(error, RECOVERY_FAILED), 'danger');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Card className="account-card">
      <div>
        <h3 className="account-card__title">Recovery key</h3>
        <p className="account-card__line">
          {hasRecoveryKey
            ? 'Set up — used to get back into your vault if you forget your master password.'
            : 'Not set up yet.'}
        </p>
      </div>
      {key === null ? (
        <div>
          <Button size="sm" variant="secondary" onClick={start}>
            Regenerate recovery key
          </Button>
        </div>
      ) : (
        <form
          className="master-password-form"
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            void confirm(key);
          }}
        >
          <p className="account-card__line">
            Save this key somewhere safe — it won&apos;t be shown again. Then type it below to
            confirm.
          </p>
          <code className="recovery-key" aria-label="Recovery key">
            {key}
          </code>
          <TextField
            aria-label="Type the recovery key to confirm"
            placeholder="Type the recovery key to confirm"
            autoComplete="off"
            spellCheck={false}
            value={typed}
            onChange={(event) => {
              setTyped(event.target.value);
              setMismatch(false);
            }}
          />
          {mismatch && (
            <p className="master-password-form__error" role="alert">
              That doesn&apos;t match — check for typos.
            </p>
          )}
          <div className="master-password-form__actions">
            <Button type="submit" disabled={saving || typed.trim() === ''}>
              {saving ? 'Saving…' : 'Confirm & save'}
            </Button>
            <Button
              variant="secondary"
              disabled={saving}
              onClick={() => {
                setKey(null);
                setTyped('');
                setMismatch(false);
              }}
            >
              Cancel
            </Button>
          </div>
        </form>
      )}
    </Card>
  );
}
