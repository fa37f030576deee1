// The copy of the vault on this device: the records exactly as the service sent them (their
// payloads still sealed under the encryption key) and the cursor, sealed once more with AES-GCM
// under a key derived from the encryption key for this use alone. The host keeps the sealed
// bytes beside the account's salt and iteration count and never reads them; nothing decrypted
// is ever handed to it.
import { vaultCacheRead, vaultCacheRemove, vaultCacheWrite } from '@/bridge';
import { decodeBase64, deriveLabelledKey, encodeBase64, open, seal } from '@/crypto';
import type { Session } from '@/shell';
import type { VaultCopyContents } from '../items';
import { afterCopyWrites, keepsVaultCopy } from './vaultCopySetting';

export const VAULT_COPY_LABEL = 'orvelle vault copy v1';
const FORMAT = 1;
const IV_BYTES = 12;
/** A sync that changed something is written this long after, so a burst of changes writes once. */
export const COPY_WRITE_DELAY_MS = 2000;

function copyKey(encKey: CryptoKey): Promise<CryptoKey> {
  return deriveLabelledKey(encKey, VAULT_COPY_LABEL);
}

/** The sealed text of the copy: base64 of the IV followed by the AES-GCM ciphertext. */
export async function sealVaultCopy(contents: VaultCopyContents, key: CryptoKey): Promise<string> {
  const text = JSON.stringify({
    format: FORMAT,
    cursor: contents.cursor,
    syncedAt: contents.syncedAt,
    records: contents.records,
  });
  const sealed = await seal(new TextEncoder().encode(text), key);
  const bytes = new Uint8Array(IV_BYTES + sealed.ciphertext.length);
  bytes.set(sealed.iv);
  bytes.set(sealed.ciphertext, IV_BYTES);
  return encodeBase64(bytes);
}

/** The copy's contents; throws when it does not open under the key or is not a copy. */
export async function openVaultCopy(sealed: string, key: CryptoKey): Promise<VaultCopyContents> {
  const bytes = decodeBase64(sealed);
  if (bytes.length <= IV_BYTES) throw new Error('The vault copy is cut short.');
  const plain = await open(bytes.subarray(IV_BYTES), bytes.subarray(0, IV_BYTES), key);
  const value = JSON.parse(new TextDecoder().decode(plain)) as Record<string, unknown> | null;
  if (
    value?.format !== FORMAT ||
    typeof value.cursor !== 'string' ||
    !/^\d{1,18}$/.test(value.cursor) ||
    typeof value.syncedAt !== 'number' ||
    !Array.isArray(value.records)
  )
    throw new Error('The vault copy is not in a form this version reads.');
  return { cursor: value.cursor, syncedAt: value.syncedAt, records: value.records };
}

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
    return await openVaultCopy(stored.sealed, await copyKey(encKey));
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
      key ??= copyKey(encKey);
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
