import type { ShellActions } from '@/shell';

/** Shell operations for screens rendered outside the shell: locking and key swaps do nothing. */
export function idleShellActions(): ShellActions {
  return {
    lock: () => Promise.resolve(),
    replaceKey: () => Promise.resolve(),
    holdLock: () => () => undefined,
  };
}
