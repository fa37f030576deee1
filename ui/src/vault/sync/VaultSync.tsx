import { useEffect } from 'react';
import { currentWindow } from '@/bridge';
import { useRouteContext } from '@/shell';
import { holdVaultStore } from '../items';
import { followVaultEvents } from './liveUpdates';
import { flushVaultCopy, openVaultStore } from './openVaultStore';

/** While unlocked the vault asks for changes at least this often, whatever else it hears. */
export const SYNC_INTERVAL_MS = 5 * 60 * 1000;

function warn(error: unknown) {
  console.warn(
    'Could not bring the vault up to date:',
    error instanceof Error ? error.message : error,
  );
}

/**
 * No visible output. While the vault is unlocked it keeps the vault store up to date with
 * changes made on other devices: when the service says the vault changed, when the window gains
 * focus and every five minutes.
 */
export function VaultSync() {
  const { session, encKey } = useRouteContext();

  useEffect(() => {
    const store = openVaultStore(session, encKey);
    const release = holdVaultStore(store);
    // A store that has not loaded yet gets its first load from the screens; a sync then would
    // only ask the same again.
    const sync = () => {
      if (store.getSnapshot().status === 'loading') return;
      store.syncVault().catch(warn);
    };
    const timer = setInterval(sync, SYNC_INTERVAL_MS);
    // The first event names the revision at connecting: a vault changed while the stream was
    // down is caught up at once.
    // Opened from the copy while the service is out of reach there is no session to listen
    // with; going online brings a new session, and with it this effect again.
    const stopEvents =
      session.token === ''
        ? () => undefined
        : followVaultEvents(
            session.token,
            (revision) => {
              if (String(revision) !== store.currentCursor) sync();
            },
            (error) =>
              console.warn(
                'Could not hear of vault changes as they happen; trying again later:',
                error instanceof Error ? error.message : error,
              ),
          );
    let stopFocus: (() => void) | null = null;
    let stopped = false;
    currentWindow
      .onFocusChanged((focused) => {
        if (focused) sync();
      })
      .then(
        (stop) => {
          if (stopped) stop();
          else stopFocus = stop;
        },
        (error: unknown) => warn(error),
      );
    return () => {
      stopped = true;
      clearInterval(timer);
      stopEvents();
      stopFocus?.();
      flushVaultCopy(store).catch(warn);
      release();
    };
  }, [session, encKey]);

  return null;
}
