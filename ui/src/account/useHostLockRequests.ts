import { useEffect, useRef } from 'react';
import { listen } from '@/bridge';

/** The event the host sends when the vault should lock by itself. */
export const LOCK_REQUESTED_EVENT = 'lock-requested';

/**
 * While mounted (the unlocked state), runs `lock` whenever the host asks: the session locked,
 * the machine is going to sleep, nobody used the program for the chosen time, or the status
 * icon's "Lock" was chosen.
 */
export function useHostLockRequests(lock: () => Promise<void>): void {
  const lockRef = useRef(lock);
  useEffect(() => {
    lockRef.current = lock;
  }, [lock]);

  useEffect(() => {
    let active = true;
    let stop: (() => void) | undefined;
    listen(LOCK_REQUESTED_EVENT, () => {
      if (active) void lockRef.current();
    }).then(
      (unlisten) => (active ? (stop = unlisten) : unlisten()),
      (error: unknown) => console.warn('Could not listen for lock requests.', error),
    );
    return () => {
      active = false;
      stop?.();
    };
  }, []);
}
