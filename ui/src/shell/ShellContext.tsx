import { createContext, useContext } from 'react';
import type { RouteContext, Session } from './session';

export interface ShellActions {
  /** Ends the session here and at the service; always leads to the sign-in screen. */
  lock(): Promise<void>;
  /**
   * Stores a new session record and switches the unlocked key in place (a master password
   * change); the screens stay where they are. Throws, changing nothing, when the store refuses.
   */
  replaceKey(session: Session, encKey: CryptoKey): Promise<void>;
  /**
   * Holds off locking until the returned release runs: work that must not be cut in half (the
   * vault being re-sealed) takes it. A lock asked for meanwhile runs at the release.
   */
  holdLock(): () => void;
}

export const ShellActionsContext = createContext<ShellActions | null>(null);
export const RouteContextContext = createContext<RouteContext | null>(null);

/** The shell's operations, for any screen of the main window. */
export function useShell(): ShellActions {
  const actions = useContext(ShellActionsContext);
  if (!actions) throw new Error('useShell is only available inside the application shell.');
  return actions;
}

/** The signed-in session and the encryption key; only inside the unlocked layout. */
export function useRouteContext(): RouteContext {
  const context = useContext(RouteContextContext);
  if (!context) throw new Error('useRouteContext is only available while the vault is unlocked.');
  return context;
}
