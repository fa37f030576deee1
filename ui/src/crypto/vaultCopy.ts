// The sealed form of the copy of the vault kept on this device: JSON of the records (as the
// service sent them), the cursor and the time of the last sync, sealed with AES-GCM under a key
// derived from the encryption key for this use alone (never the encryption key itself). The
// sealed text is standard base64 of the 12-byte IV followed by the ciphertext.
import { decodeBase64, encodeBase64 } from './encoding';
import { deriveLabelledKey } from './keys';
import { open, seal } from './seal';

export const VAULT_COPY_LABEL = 'orvelle vault copy v1';
const FORMAT = 1;
const IV_BYTES = 12;

export interface VaultCopyPlain {
  records: readonly unknown[];
  cursor: string;
  /** When these records were last the service's state (ms since the epoch). */
  syncedAt: number;
}

/** The key the copy is sealed under, from the account's encryption key. */
export function vaultCopyKey(encKey: CryptoKey): Promise<CryptoKey> {
  return deriveLabelledKey(encKey, VAULT_COPY_LABEL);
}

export async function sealVaultCopy(contents: VaultCopyPlain, key: CryptoKey): Promise<string> {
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
export async function openVaultCopy(sealed: string, key: CryptoKey): Promise<VaultCopyPlain> {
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
