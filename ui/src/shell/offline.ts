import { formatDateTime } from '@/kit';

/** The banner's sentence while the vault is open from the copy, and every paused write's reason. */
export function offlineNotice(syncedAt: number): string {
  return `Offline — showing your vault as of ${formatDateTime(new Date(syncedAt))}. Changes are paused until Orvelle can reach the service.`;
}
