import { useWritesPaused } from '@/shell';

/** What a control that writes gets: whether it is disabled, and the tooltip that says why. */
export interface WriteControlProps {
  disabled: boolean;
  title: string | undefined;
}

/**
 * The props of every control that writes. While writes are paused (the vault is open from the
 * copy on this device) the control is disabled with the reason as its title, so every screen
 * tells the user the same thing the same way; otherwise it is disabled only while `busy` and
 * keeps its own `title`. Copying and reading stay with the screens: they never ask this.
 */
export function useWriteControl(): (busy?: boolean, title?: string) => WriteControlProps {
  const reason = useWritesPaused();
  return (busy = false, title) => ({ disabled: busy || reason !== null, title: reason ?? title });
}
