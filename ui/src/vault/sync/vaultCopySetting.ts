// Whether this device keeps an encrypted copy of the vault. The page alone decides what it hands
// the host, so the choice is kept by the page, per device; it is on unless turned off.
import { vaultCacheRemoveAll } from '@/bridge';

const STORAGE_KEY = 'orvelle.vaultCopy';

export function keepsVaultCopy(): boolean {
  try {
    return localStorage.getItem(STORAGE_KEY) !== 'off';
  } catch {
    return true;
  }
}

let settled: Promise<unknown> = Promise.resolve();

/** Lets a write of the copy finish before a removal that must come after it. */
export function afterCopyWrites<T>(task: () => Promise<T>): Promise<T> {
  const run = settled.then(task, task);
  settled = run.catch(() => undefined);
  return run;
}

/**
 * Turns the copy on or off for this device. Off removes every copy kept here, of every account
 * and service, once any write under way has landed; a write asked for later finds it off.
 */
export async function setKeepVaultCopy(keep: boolean): Promise<void> {
  localStorage.setItem(STORAGE_KEY, keep ? 'on' : 'off');
  if (!keep) await afterCopyWrites(() => vaultCacheRemoveAll());
}
