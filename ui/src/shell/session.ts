/** The signed-in account as the host keeps it in the credential store. */
export interface Session {
  token: string;
  email: string;
  salt: string;
  kdfIterations: number;
}

/** The vault is open from the copy on this device: the service could not be reached. */
export interface OfflineState {
  /** When the copy was last the service's state (ms since the epoch). */
  syncedAt: number;
}

/** What every screen of the main layout receives: the session and the in-memory encryption key. */
export interface RouteContext {
  session: Session;
  encKey: CryptoKey;
  /**
   * Set while the vault is open from the copy on this device (the session has no token then):
   * every write is paused, with `offlineNotice` as the reason.
   */
  offline?: OfflineState | null;
}

const MAX_U32 = 0xffffffff;

/** True when a value read back from the host has the exact shape of a session record. */
export function isSession(value: unknown): value is Session {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.token === 'string' &&
    typeof v.email === 'string' &&
    typeof v.salt === 'string' &&
    typeof v.kdfIterations === 'number' &&
    Number.isInteger(v.kdfIterations) &&
    v.kdfIterations >= 0 &&
    v.kdfIterations <= MAX_U32
  );
}
