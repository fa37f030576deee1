/** The signed-in account as the host keeps it in the credential store. */
export interface Session {
  token: string;
  email: string;
  salt: string;
  kdfIterations: number;
}

/** What every screen of the main layout receives: the session and the in-memory encryption key. */
export interface RouteContext {
  session: Session;
  encKey: CryptoKey;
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
