import { useEffect, useRef } from 'react';
import { useRouteContext } from '@/shell';
import { ChangeProgressOverlay } from './ChangeProgressOverlay';
import { changeUnderWay } from './changeRunner';
import { repairFromRescue } from './repair';

/**
 * Lives as long as the vault is unlocked: shows the overlay of a running password change, and
 * once per unlock finishes a change that an earlier run left incomplete.
 */
export function MasterPasswordBackground() {
  const { session, encKey } = useRouteContext();
  // The key changes in place during a password change; the repair belongs to the unlock only.
  const atUnlock = useRef({ token: session.token, email: session.email, encKey });

  useEffect(() => {
    const { token, email, encKey: key } = atUnlock.current;
    if (changeUnderWay()) return;
    repairFromRescue(token, email, key).then(
      (result) => {
        if (result && result.remaining > 0) {
          console.warn(`${result.remaining} items still wait to be re-encrypted.`);
        }
      },
      // The rescue record stays; the next unlock tries again.
      (error: unknown) => console.warn('Could not finish re-encrypting your items.', error),
    );
  }, []);

  return <ChangeProgressOverlay />;
}
