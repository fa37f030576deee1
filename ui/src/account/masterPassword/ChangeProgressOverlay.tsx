import { Button, Dialog, DialogActions } from '@/kit';
import { useChangeOverlay, type OverlayState } from './changeRunner';

const count = (n: number) => n.toLocaleString();

function workingText(state: Extract<OverlayState, { kind: 'working' }>): string {
  const { progress } = state;
  switch (progress.phase) {
    case 'preparing':
      return progress.total > 0
        ? `Preparing ${count(progress.total)} items…`
        : 'Preparing your items…';
    case 'uploading':
      return `Re-encrypting ${count(progress.done)} of ${count(progress.total)} items…`;
    case 'verifying':
      return 'Checking that every item opens with the new password…';
  }
}

function remainingText(remaining: number | null): string {
  if (remaining === null) return 'Your items could not be checked yet.';
  return remaining === 1
    ? '1 item is not re-encrypted yet'
    : `${count(remaining)} items are not re-encrypted yet`;
}

/**
 * Covers the window while a master password change runs: nothing can be opened, edited or
 * locked under it. Escape and clicks beside it do nothing.
 */
export function ChangeProgressOverlay() {
  const state = useChangeOverlay();
  if (!state) return null;
  const progress =
    state.kind === 'working' && state.progress.phase === 'uploading' ? state.progress : null;
  return (
    <Dialog open onClose={() => undefined} title="Changing your master password" size="sm">
      {state.kind === 'working' ? (
        <div className="master-password-progress" aria-live="polite">
          <p className="account-card__line">{workingText(state)}</p>
          <progress
            aria-label="Re-encryption progress"
            max={progress ? Math.max(progress.total, 1) : undefined}
            value={progress ? progress.done : undefined}
          />
          <p className="account-row__helper">Keep the app open until this finishes.</p>
        </div>
      ) : (
        <div className="master-password-progress" role="alert">
          <p className="account-card__line">{remainingText(state.remaining)}</p>
          <p className="account-row__helper">
            Your new password is active. Until every item is re-encrypted, this device keeps what it
            needs to finish: retry now, or unlock again later and it finishes by itself.
          </p>
          <DialogActions>
            <Button variant="secondary" disabled={state.retrying} onClick={state.finishLater}>
              Finish at next unlock
            </Button>
            <Button disabled={state.retrying} onClick={state.retry}>
              {state.retrying ? 'Retrying…' : 'Retry'}
            </Button>
          </DialogActions>
        </div>
      )}
    </Dialog>
  );
}
