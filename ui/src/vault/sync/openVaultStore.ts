// The vault store of an unlock, wired to the copy of the vault on this device: it starts from the
// copy when one opens, and the copy follows each load that changed something.
import type { Session } from '@/shell';
import { currentVaultStore, vaultStoreFor, type VaultStore } from '../items';
import { readVaultCopy, vaultCopyWriter, type VaultCopyWriter } from './vaultCopy';

const writers = new WeakMap<VaultStore, VaultCopyWriter>();

/**
 * The store of this unlock, made with its copy when it does not exist yet. Called as the
 * unlocked window first renders, before any screen asks the store for items.
 */
export function openVaultStore(session: Session, encKey: CryptoKey): VaultStore {
  const existing = currentVaultStore();
  if (existing && existing.token === session.token && existing.encKey === encKey) return existing;
  const writer = vaultCopyWriter(session, encKey);
  const store = vaultStoreFor(session.token, encKey, {
    readCopy: () => readVaultCopy(session, encKey),
    writeCopy: (contents) => writer.write(contents),
  });
  writers.set(store, writer);
  return store;
}

/** Writes the store's copy now if a write is waiting (the vault is about to lock). */
export function flushVaultCopy(store: VaultStore): Promise<void> {
  return writers.get(store)?.flush() ?? Promise.resolve();
}
