import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { ApiError, logout } from '@/api';
import { reconnect, SignInScreen, UnlockScreen, type OfflineUnlock } from '@/auth';
import { currentWindow, invoke } from '@/bridge';
import { useToast } from '@/kit';
import { KEYRING_UNAVAILABLE_NOTICE, isKeyringUnavailable } from './keyring';
import { LoadingScreen } from './LoadingScreen';
import { ShellActionsContext, type ShellActions } from './ShellContext';
import { isSession, type Session } from './session';
import { takeStartState } from './startState';
import { UnlockedLayout, preloadUnlockedLayout } from './unlockedLayout';

type ShellState =
  | { phase: 'loading' }
  | { phase: 'signedOut'; notice?: string }
  | { phase: 'locked'; session: Session }
  | { phase: 'unlocked'; session: Session; encKey: CryptoKey; offline?: OfflineUnlock };

/** While open from the copy, the service is asked again after this pause, doubling to a minute. */
export const FIRST_RECONNECT_MS = 5000;
export const LAST_RECONNECT_MS = 60_000;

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
  const { showToast, dismissAllToasts } = useToast();
  const navigate = useNavigate();
  // Set for the rest of the run once the credential store turned out not to be there: sessions
  // then live only in memory, and the sign-in screen says why.
  const keyringMissing = useRef(false);

  useEffect(() => {
    let active = true;
    // The first screen waits for the stored session and for the quick-search index to be empty.
    void takeStartState().then(
      (stored) => {
        if (!active) return;
        if (stored === null || stored === undefined) setState({ phase: 'signedOut' });
        else if (isSession(stored)) setState({ phase: 'locked', session: stored });
        else setState({ phase: 'signedOut', notice: UNREADABLE_SESSION_NOTICE });
      },
      (error: unknown) => {
        // Neither a damaged record nor a missing store may leave the window loading.
        if (!active) return;
        keyringMissing.current = isKeyringUnavailable(error);
        const notice = keyringMissing.current
          ? KEYRING_UNAVAILABLE_NOTICE
          : UNREADABLE_SESSION_NOTICE;
        setState({ phase: 'signedOut', notice });
      },
    );
    return () => {
      active = false;
    };
  }, []);

  // The unlocked window's code is fetched once the user starts on the sign-in or unlock screen
  // (a key or a click), not before its first paint.
  const waitingForUser = state.phase === 'signedOut' || state.phase === 'locked';
  useEffect(() => {
    if (!waitingForUser) return;
    const preload = () => {
      stop();
      preloadUnlockedLayout().catch(() => undefined);
    };
    const stop = () => {
      document.removeEventListener('keydown', preload, true);
      document.removeEventListener('pointerdown', preload, true);
    };
    document.addEventListener('keydown', preload, true);
    document.addEventListener('pointerdown', preload, true);
    return stop;
  }, [waitingForUser]);

  // The record is stored before the vault opens; a failed save leaves everything as it was,
  // unless there is no store at all: then the vault opens for this run only.
  // The token of the stored session an offline unlock left in place, ended once online again.
  const replacedToken = useRef<string | null>(null);

  const unlock = useCallback(
    async (session: Session, encKey: CryptoKey, offline?: OfflineUnlock) => {
      // Offline there is no new session to store: the stored one stays until the service answers.
      if (!offline) {
        try {
          await invoke('keychain_save_session', { session });
        } catch (error) {
          if (!isKeyringUnavailable(error)) throw error;
          keyringMissing.current = true;
        }
      }
      // Normally loaded while the password was typed; if not, the screen waits here rather than
      // going blank (a failed load is tried again as the layout renders).
      await preloadUnlockedLayout().catch(() => undefined);
      const previous = stateRef.current;
      setState({ phase: 'unlocked', session, encKey, ...(offline ? { offline } : {}) });
      const oldToken =
        previous.phase === 'locked' && previous.session.token !== session.token
          ? previous.session.token
          : null;
      if (offline) replacedToken.current = oldToken;
      // The stored token was replaced: end it at the service, without waiting or caring.
      else if (oldToken) logout(oldToken).catch(() => undefined);
    },
    [],
  );

  // Holds on locking (see ShellActions.holdLock) and a lock asked for while one is held.
  const lockHolds = useRef(0);
  const lockDeferred = useRef(false);

  const lock = useCallback(async () => {
    if (lockHolds.current > 0) {
      lockDeferred.current = true;
      return;
    }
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
    const noStore = keyringMissing.current;
    // A toast may name an item or an account; none of it stays on the locked screen.
    dismissAllToasts();
    setState(
      noStore ? { phase: 'signedOut', notice: KEYRING_UNAVAILABLE_NOTICE } : { phase: 'signedOut' },
    );
    void navigate('/', { replace: true });
    // Without a store nothing was saved, so nothing is left behind either.
    if (cleared.status === 'rejected' && !noStore) showToast(SESSION_NOT_REMOVED_MESSAGE, 'danger');
  }, [navigate, showToast, dismissAllToasts]);

  const replaceKey = useCallback(async (session: Session, encKey: CryptoKey) => {
    try {
      await invoke('keychain_save_session', { session });
    } catch (error) {
      if (!isKeyringUnavailable(error)) throw error;
      keyringMissing.current = true;
    }
    if (stateRef.current.phase === 'unlocked') setState({ phase: 'unlocked', session, encKey });
  }, []);

  const lockRef = useRef(lock);
  useEffect(() => {
    lockRef.current = lock;
  }, [lock]);

  const holdLock = useCallback(() => {
    lockHolds.current += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      lockHolds.current -= 1;
      if (lockHolds.current === 0 && lockDeferred.current) {
        lockDeferred.current = false;
        void lock();
      }
    };
  }, [lock]);

  // Open from the copy: ask the service again after a pause that doubles, and whenever the window
  // gains focus; the first answer gives a new session, and the vault goes online in place.
  const offlineUnlock = state.phase === 'unlocked' ? state.offline : undefined;
  const offlineEmail = state.phase === 'unlocked' ? state.session.email : '';
  const offlineState = useMemo(
    () => (offlineUnlock ? { syncedAt: offlineUnlock.syncedAt } : null),
    [offlineUnlock],
  );
  useEffect(() => {
    if (!offlineUnlock) return;
    let stopped = false;
    let trying = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let delay = FIRST_RECONNECT_MS;
    const attempt = async () => {
      if (stopped || trying) return;
      trying = true;
      clearTimeout(timer);
      try {
        const session = await reconnect(offlineEmail, offlineUnlock.authKey);
        if (stopped) return;
        await invoke('keychain_save_session', { session }).catch((error: unknown) => {
          if (!isKeyringUnavailable(error)) throw error;
          keyringMissing.current = true;
        });
        const current = stateRef.current;
        if (stopped || current.phase !== 'unlocked') return;
        setState({ phase: 'unlocked', session, encKey: current.encKey });
        const old = replacedToken.current;
        replacedToken.current = null;
        if (old) logout(old).catch(() => undefined);
      } catch (error) {
        if (stopped) return;
        if (error instanceof ApiError && error.status !== 0) {
          // The service answered and refused (the password changed elsewhere, say): the copy
          // may no longer be what the account holds. Sign-in says why.
          showToast(error.message, 'danger');
          void lockRef.current();
          return;
        }
        timer = setTimeout(() => void attempt(), delay);
        delay = Math.min(delay * 2, LAST_RECONNECT_MS);
      } finally {
        trying = false;
      }
    };
    timer = setTimeout(() => void attempt(), delay);
    let stopFocus: (() => void) | null = null;
    currentWindow
      .onFocusChanged((focused) => {
        if (focused) void attempt();
      })
      .then(
        (stop) => {
          if (stopped) stop();
          else stopFocus = stop;
        },
        () => undefined,
      );
    return () => {
      stopped = true;
      clearTimeout(timer);
      stopFocus?.();
    };
  }, [offlineUnlock, offlineEmail, showToast]);

  const actions = useMemo<ShellActions>(
    () => ({ lock, replaceKey, holdLock }),
    [lock, replaceKey, holdLock],
  );

  return (
    <ShellActionsContext.Provider value={actions}>
      {state.phase === 'loading' && <LoadingScreen />}
      {state.phase === 'signedOut' && <SignInScreen onUnlock={unlock} notice={state.notice} />}
      {state.phase === 'locked' && (
        <UnlockScreen session={state.session} onUnlock={unlock} onSwitchAccount={lock} />
      )}
      {state.phase === 'unlocked' && (
        <Suspense fallback={<LoadingScreen />}>
          <UnlockedLayout session={state.session} encKey={state.encKey} offline={offlineState} />
        </Suspense>
      )}
    </ShellActionsContext.Provider>
  );
}
