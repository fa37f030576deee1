// Runs a master password change for the screen and tells the blocking overlay how far it got.
// The state lives outside the Settings screen, so the overlay and the flow outlive it.
import { useSyncExternalStore } from 'react';
import { showToast } from '@/kit';
import type { ShellActions } from '@/shell';
import {
  changeMasterPassword,
  type ChangeOutcome,
  type ChangeProgress,
  type ChangeRequest,
} from './changeFlow';

export const RELOAD_DELAY_MS = 900;
export const SESSION_LOST =
  'Your password was changed, but this device could not keep you signed in. Sign in again with your new password.';
export const CHANGED =
  'Password changed. Unlock again with your new password. Set up a new recovery key in Settings.';

export type OverlayState =
  | { kind: 'working'; progress: ChangeProgress }
  | {
      kind: 'incomplete';
      remaining: number | null;
      retrying: boolean;
      retry(): void;
      finishLater(): void;
    };

let overlay: OverlayState | null = null;
const listeners = new Set<() => void>();

function setOverlay(next: OverlayState | null): void {
  overlay = next;
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The overlay's state: null while no change runs. */
export function useChangeOverlay(): OverlayState | null {
  return useSyncExternalStore(subscribe, () => overlay);
}

/** Forgets the overlay; the page's reload does this in the program (tests start afresh). */
export function clearChangeOverlay(): void {
  setOverlay(null);
}

/** Whether a change is under way on this page (the repair pass waits for the next unlock). */
export function changeUnderWay(): boolean {
  return overlay !== null;
}

export interface RunOptions {
  shell: Pick<ShellActions, 'replaceKey' | 'holdLock' | 'lock'>;
  /** Starts the page again; the shell then asks for the new password. */
  reload?: () => void;
  backoffMs?: number;
}

function contactsNote(contacts: string[] | null): string {
  if (contacts === null) {
    return ' Check your emergency contacts: they may need to be added again.';
  }
  if (contacts.length === 0) return '';
  return ` Add these emergency contacts again: ${contacts.join(', ')}.`;
}

function unopenedNote(count: number): string {
  if (count === 0) return '';
  return count === 1
    ? ' 1 item could not be opened before the change and was left as it was.'
    : ` ${count} items could not be opened before the change and were left as they were.`;
}

/**
 * Runs the change. Answers the error line's text when nothing was changed, else null: the rest
 * (toast, reload, the overlay's retry, or a lock) happens here.
 */
export async function runPasswordChange(
  request: ChangeRequest,
  { shell, reload = () => window.location.reload(), backoffMs }: RunOptions,
): Promise<string | null> {
  const release = shell.holdLock();
  setOverlay({ kind: 'working', progress: { phase: 'preparing', total: 0 } });
  const hooks = {
    replaceKey: shell.replaceKey,
    onProgress: (progress: ChangeProgress) => setOverlay({ kind: 'working', progress }),
    backoffMs,
  };

  const settle = (outcome: ChangeOutcome): string | null => {
    switch (outcome.kind) {
      case 'refused':
        setOverlay(null);
        release();
        return outcome.message;
      case 'sessionLost':
        setOverlay(null);
        release();
        showToast(SESSION_LOST, 'danger');
        void shell.lock();
        return null;
      case 'done':
        // The overlay stays up until the page goes: nothing may be edited under the new key
        // before the shell starts again.
        showToast(
          CHANGED + unopenedNote(outcome.unopened) + contactsNote(outcome.contactsToAddAgain),
          'success',
        );
        setTimeout(reload, RELOAD_DELAY_MS);
        return null;
      case 'incomplete': {
        const retry = () => {
          setOverlay({
            kind: 'incomplete',
            remaining: outcome.remaining,
            retrying: true,
            retry,
            finishLater: reload,
          });
          void outcome.retry().then(settle, () => settle(outcome));
        };
        setOverlay({
          kind: 'incomplete',
          remaining: outcome.remaining,
          retrying: false,
          retry,
          finishLater: reload,
        });
        return null;
      }
    }
  };

  try {
    return settle(await changeMasterPassword(request, hooks));
  } catch (error) {
    // A failure before the commit (the key derivation, say): nothing was changed.
    setOverlay(null);
    release();
    throw error;
  }
}
