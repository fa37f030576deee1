// Vaults as the vault screens use them: the service's records, their order and item counts.
import { createVault, deleteVault, listVaults, renameVault } from '@/api';
import type { VaultItem } from '../items';

export interface VaultRecord {
  id: string;
  name: string;
  isDefault: boolean;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export async function loadVaults(token: string): Promise<VaultRecord[]> {
  const data = (await listVaults(token)) as { data?: unknown } | null;
  const records = Array.isArray(data?.data) ? data.data : [];
  return records.filter(isObject).map((record) => ({
    id: String(record.id),
    name: typeof record.name === 'string' ? record.name : '',
    isDefault: record.is_default === true,
  }));
}

/** Names are sent trimmed. */
export async function createNamedVault(token: string, name: string): Promise<void> {
  await createVault(token, { name: name.trim() });
}

export async function renameVaultTo(token: string, id: string, name: string): Promise<void> {
  await renameVault(token, id, { name: name.trim() });
}

export async function deleteVaultById(token: string, id: string): Promise<void> {
  await deleteVault(token, id);
}

/** The default vault first, the others by name in the user's collation order. */
export function sortVaults(
  vaults: readonly VaultRecord[],
  collator: Intl.Collator = new Intl.Collator(),
): VaultRecord[] {
  return [...vaults].sort((a, b) =>
    a.isDefault !== b.isDefault ? (a.isDefault ? -1 : 1) : collator.compare(a.name, b.name),
  );
}

/** Items filed in the vault, archived ones included (the list holds no trash). */
export function itemsInVault(items: readonly VaultItem[], vaultId: string): VaultItem[] {
  return items.filter((item) => item.vaultIds.some((id) => String(id) === vaultId));
}

/** "0 items", "1 item", "2 items". */
export function itemCountLabel(count: number): string {
  return `${count} item${count === 1 ? '' : 's'}`;
}
