import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { logout } from '@/api';
import { SignInScreen, UnlockScreen } from '@/auth';
import { invoke } from '@/bridge';
import { useToast } from '@/kit';
import { LoadingScreen } from './LoadingScreen';
import { MainLayout } from './MainLayout';
import { ShellActionsContext, type ShellActions } from './ShellContext';
import { isSession, type Session } from './session';

type ShellState =
  | { phase: 'loading' }
  | { phase: 'signedOut'; notice?: string }
  | { phase: 'locked'; session: Session }
  | { phase: 'unlocked'; session: Session; encKey: CryptoKey };

export const UNREADABLE_SESSION_NOTICE =
  'Your saved session could not be read. Sign in to replace it.';
export const SESSION_NOT_REMOVED_MESSAGE = 'Locked, but the saved session could not be removed.';

/**
 * The root of the main window: loading, signed out, locked or unlocked, and the two operations
 * that move between them.
 */
export function Shell() {
  const [state, setState] = useState<ShellState>({ phase: 'loading' });
  const stateRef = useRef(state);
  useEffect(() => {
    stateRef.current = state;
  }, [state]);
  const { showToast } = useToast();
  const navigate = useNavigate();

  useEffect(() => {
    let active = true;
    invoke<unknown>('keychain_load_session').then(
      (stored) => {
        if (!active) return;
        if (stored === null || stored === undefined) setState({ phase: 'signedOut' });
        else if (isSession(stored)) setState({ phase: 'locked', session: stored });
        else setState({ phase: 'signedOut', notice: UNREADABLE_SESSION_NOTICE });
      },
      () => {
        // A damaged record or a missing credential store must not leave the window loading.
        if (active) setState({ phase: 'signedOut', notice: UNREADABLE_SESSION_NOTICE });
      },
    );
    return () => {
      active = false;
    };
  }, []);

  // The record is stored before the vault opens; a failed save leaves everything as it was.
  const unlock = useCallback(async (session: Session, encKey: CryptoKey) => {
    await invoke('keychain_save_session', { session });
    setState({ phase: 'unlocked', session, encKey });
  }, []);

  const lock = useCallback(async () => {
    const current = stateRef.current;
    if (current.phase === 'locked' || current.phase === 'unlocked') {
      // Tell the service, but never wait for it: locking must work offline.
      logout(current.session.token).catch(() => undefined);
    }
    const [cleared] = await Promise.allSettled([
      invoke('keychain_clear_session'),
      invoke('quicksearch_clear_index'),
    ]);
    // A lock always locks: the key and session are forgotten even if the store refused.
    setState({ phase: 'signedOut' });
    void navigate('/', { replace: true });
    if (cleared.status === 'rejected') showToast(SESSION_NOT_REMOVED_MESSAGE, 'danger');
  }, [navigate, showToast]);

  const actions = useMemo<ShellActions>(() => ({ lock }), [lock]);

  return (
    <ShellActionsContext.Provider value={actions}>
      {state.phase === 'loading' && <LoadingScreen />}
      {state.phase === 'signedOut' && <SignInScreen onUnlock={unlock} notice={state.notice} />}
      {state.phase === 'locked' && (
        <UnlockScreen session={state.session} onUnlock={unlock} onSwitchAccount={lock} />
      )}
      {state.phase === 'unlocked' && <MainLayout session={state.session} encKey={state.encKey} />}
    </ShellActionsContext.Provider>
  );
}
