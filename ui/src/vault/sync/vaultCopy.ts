// The copy of the vault on this device: the records exactly as the service sent them (their
// payloads still sealed under the encryption key) and the cursor, sealed once more (the format is
// `@/crypto`'s `sealVaultCopy`). The host keeps the sealed bytes beside the account's salt and
// iteration count and never reads them; nothing decrypted is ever handed to it.
import { vaultCacheRead, vaultCacheRemove, vaultCacheWrite } from '@/bridge';
import { openVaultCopy, sealVaultCopy, vaultCopyKey } from '@/crypto';
import type { Session } from '@/shell';
import type { VaultCopyContents } from '../items';
import { afterCopyWrites, keepsVaultCopy } from './vaultCopySetting';

/** A sync that changed something is written this long after, so a burst of changes writes once. */
export const COPY_WRITE_DELAY_MS = 2000;

function warn(what: string, error: unknown) {
  console.warn(what, error instanceof Error ? error.message : error);
}

/**
 * The copy kept for this account, opened with the key; null when there is none or copies are
 * off. A copy that does not open or read is removed, and the vault then loads from the service.
 */
export async function readVaultCopy(
  session: Session,
  encKey: CryptoKey,
): Promise<VaultCopyContents | null> {
  if (!keepsVaultCopy()) return null;
  const stored = await vaultCacheRead(session.email);
  if (!stored) return null;
  try {
    return await openVaultCopy(stored.sealed, await vaultCopyKey(encKey));
  } catch (error) {
    warn('The copy of the vault on this device could not be read; it is removed:', error);
    await vaultCacheRemove(session.email).catch((cause: unknown) =>
      warn('Could not remove the copy of the vault:', cause),
    );
    return null;
  }
}

export interface VaultCopyWriter {
  /** Writes these contents a little later; a newer call before then replaces them. */
  write(contents: VaultCopyContents): void;
  /** Writes what is waiting now. */
  flush(): Promise<void>;
}

/** Writes the copy of this account's vault, a short while after the last change asked for it. */
export function vaultCopyWriter(session: Session, encKey: CryptoKey): VaultCopyWriter {
  let waiting: VaultCopyContents | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let key: Promise<CryptoKey> | null = null;

  const writeNow = (): Promise<void> => {
    clearTimeout(timer);
    const contents = waiting;
    waiting = null;
    if (!contents) return Promise.resolve();
    return afterCopyWrites(async () => {
      if (!keepsVaultCopy()) return;
      key ??= vaultCopyKey(encKey);
      const sealed = await sealVaultCopy(contents, await key);
      await vaultCacheWrite(session.email, {
        sealed,
        salt: session.salt,
        kdfIterations: session.kdfIterations,
      });
    }).catch((error: unknown) => warn('Could not keep a copy of the vault on this device:', error));
  };

  return {
    write(contents) {
      if (!keepsVaultCopy()) return;
      // The held records are replaced, never changed in place, so keeping the array is enough.
      waiting = { ...contents };
      clearTimeout(timer);
      timer = setTimeout(() => void writeNow(), COPY_WRITE_DELAY_MS);
    },
    flush: writeNow,
  };
}
