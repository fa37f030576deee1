import { useShell } from '@/shell';
import { useHostLockRequests } from './useHostLockRequests';

/** Locks the vault when the host asks (session lock, sleep, inactivity, the status icon). */
export function HostLockListener() {
  const { lock } = useShell();
  useHostLockRequests(lock);
  return null;
}
