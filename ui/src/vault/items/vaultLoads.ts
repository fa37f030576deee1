// What the screens load, read from the vault store: each call loads the list again, but only
// records that changed since the last load of this unlock are opened.
import type { VaultItem } from './vaultItem';
import { vaultStoreFor } from './vaultStore';

async function allOpened(token: string, encKey: CryptoKey) {
  return vaultStoreFor(token, encKey).refresh();
}

export interface TrashContents {
  items: VaultItem[];
  /** Personal records that did not open under the key: no list can show them. */
  unopened: number;
}

/** The trash, and how many of the account's records could not be opened at all. */
export async function loadTrash(token: string, encKey: CryptoKey): Promise<TrashContents> {
  const { items, unopened } = await allOpened(token, encKey);
  return { items: items.filter((item) => item.deletedAt !== null), unopened };
}

/** Every item that is not in the trash, archived ones included, in the service's order. */
export async function loadVaultItems(token: string, encKey: CryptoKey): Promise<VaultItem[]> {
  return (await allOpened(token, encKey)).items.filter((item) => item.deletedAt === null);
}

export async function loadArchivedItems(token: string, encKey: CryptoKey): Promise<VaultItem[]> {
  return (await allOpened(token, encKey)).items.filter(
    (i) => i.archivedAt !== null && i.deletedAt === null,
  );
}

export async function loadTrashedItems(token: string, encKey: CryptoKey): Promise<VaultItem[]> {
  return (await allOpened(token, encKey)).items.filter((item) => item.deletedAt !== null);
}
