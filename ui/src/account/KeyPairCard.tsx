import { useState } from 'react';
import { apiErrorMessage } from '@/api';
import { PRIVATE_KEY_UNREADABLE, ensureKeyPair, type UserRecord } from '@/keys';
import { Button, Card, FingerprintIcon, useToast } from '@/kit';

export const KEY_PAIR_FAILED = 'Could not set up your keypair.';

interface KeyPairCardProps {
  token: string;
  encKey: CryptoKey;
  user: UserRecord;
  /** Fetches the user record again; the card changes once the new copy arrives. */
  onChanged(): void;
}

/** Whether the account has the key pair that emergency access needs, and a way to make it. */
export function KeyPairCard({ token, encKey, user, onChanged }: KeyPairCardProps) {
  const [busy, setBusy] = useState(false);
  const { showToast } = useToast();

  const setUp = async () => {
    setBusy(true);
    try {
      await ensureKeyPair(token, user, encKey);
      showToast('Emergency access keypair set up.', 'success');
      onChanged();
    } catch (error) {
      // A pair another device registered meanwhile that this password cannot open says so.
      const unreadable = error instanceof Error && error.message === PRIVATE_KEY_UNREADABLE;
      showToast(
        unreadable ? PRIVATE_KEY_UNREADABLE : apiErrorMessage(error, KEY_PAIR_FAILED),
        'danger',
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card className="account-card account-card--row">
      <div className="account-card__lead">
        <FingerprintIcon size={20} className="account-card__icon" />
        <div>
          <h3 className="account-card__title">Emergency access keypair</h3>
          <p className="account-card__line">
            {user.has_keypair
              ? 'Set up — trusted contacts can be granted access to your vault.'
              : 'Required before you can grant anyone emergency access.'}
          </p>
        </div>
      </div>
      {!user.has_keypair && (
        <Button size="sm" disabled={busy} onClick={() => void setUp()}>
          {busy ? 'Setting up…' : 'Set up'}
        </Button>
      )}
    </Card>
  );
}
