import { describe, expect, it } from 'vitest';
import type { VaultItem } from '../items';
import { itemCountLabel, itemsInVault, sortVaults, type VaultRecord } from './vaultRecords';

const vault = (id: string, name: string, isDefault = false): VaultRecord => ({
  id,
  name,
  isDefault,
});

describe('vault records', () => {
  it('puts the default vault first and the others in collation order', () => {
    const sorted = sortVaults(
      [
        vault('1', 'Zebra'),
        vault('2', 'apfel'),
        vault('3', 'Äpfel'),
        vault('4', 'Work', true),
        vault('5', 'Birne'),
      ],
      new Intl.Collator('de'),
    );
    expect(sorted.map((v) => v.name)).toEqual(['Work', 'apfel', 'Äpfel', 'Birne', 'Zebra']);
  });

  it.each([
    [0, '0 items'],
    [1, '1 item'],
    [2, '2 items'],
    [11, '11 items'],
  ])('%i → %s', (count, label) => {
    expect(itemCountLabel(count)).toBe(label);
  });

  it('counts items filed in a vault by identifier as text, archived ones included', () => {
    const item = (id: number, vaultIds: Array<string | number>, archivedAt: string | null = null) =>
      ({ id, vaultIds, archivedAt, deletedAt: null }) as VaultItem;
    const items = [item(1, ['7']), item(2, [7], '2026-01-01'), item(3, ['8']), item(4, [])];
    expect(itemsInVault(items, '7').map((i) => i.id)).toEqual([1, 2]);
  });
});
