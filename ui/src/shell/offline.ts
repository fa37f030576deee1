import { useContext } from 'react';
import { formatDateTime } from '@/kit';
import { RouteContextContext } from './ShellContext';

/** The banner's sentence while the vault is open from the copy, and every paused write's reason. */
export function offlineNotice(syncedAt: number): string {
  return `Offline — showing your vault as of ${formatDateTime(new Date(syncedAt))}. Changes are paused until Orvelle can reach the service.`;
}

/**
 * Why writes are paused, or null when they are not: a screen disables each write action with this
 * as its reason while the vault is open from the copy on this device.
 */
export function useWritesPaused(): string | null {
  const offline = useContext(RouteContextContext)?.offline;
  return offline ? offlineNotice(offline.syncedAt) : null;
}
