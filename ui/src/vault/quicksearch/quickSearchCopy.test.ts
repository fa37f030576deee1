import { describe, expect, it } from 'vitest';
import { totpCode } from '@/crypto';
import { ITEM_TYPES, quickSearchEntries, type VaultItem } from '../items';
import { testItem } from '../testing/vaultItem';
import { QUICK_COPY_FIELDS, quickCopyValue } from './quickSearchCopy';

const item = (
  type: string,
  data: Record<string, unknown>,
  extra: Partial<VaultItem> = {},
): VaultItem => testItem(type, data, { id: 7, ...extra });

const SECRET = 'JBSWY3DPEHPK3PXP';

describe('quickCopyValue', () => {
  it.each([
    [
      item('login', { name: 'a', username: 'ann', password: 'pw' }),
      { label: 'Password', value: 'pw' },
    ],
    [
      item('login', { name: 'a', username: 'ann', password: '' }),
      { label: 'Username', value: 'ann' },
    ],
    [
      item('card', { name: 'a', cardNumber: '4111 1111' }),
      { label: 'Card number', value: '4111 1111' },
    ],
    [
      item('note', { name: 'a', notes: 'line 1\nline 2' }),
      { label: 'Notes', value: 'line 1\nline 2' },
    ],
    [
      item('ssh_key', { name: 'a', publicKey: 'pub', privateKey: 'priv' }),
      { label: 'Private key', value: 'priv' },
    ],
    [item('login', { name: 'a' }), null],
    [item('totp', { name: 'a', totpSecret: '!!!' }), null],
  ])('%# copies the expected field', async (it_, expected) => {
    expect(await quickCopyValue(it_)).toEqual(expected);
  });

  it('copies the current code of a TOTP item', async () => {
    const copy = await quickCopyValue(item('totp', { name: 'a', totpSecret: SECRET }), 59);
    expect(copy).toEqual({ label: 'Code', value: await totpCode(SECRET, { atUnixSeconds: 59 }) });
  });

  it('has a rule for every type', () => {
    for (const type of ITEM_TYPES) expect(QUICK_COPY_FIELDS[type.key]).toBeDefined();
  });
});

describe('quickSearchEntries', () => {
  it('lists live items without secrets or codes', () => {
    const entries = quickSearchEntries([
      item('login', { name: 'Mail', username: 'ann', password: 'pw' }),
      item('totp', { name: 'Code', totpSecret: SECRET }, { id: 'b' }),
      item('card', { name: 'Visa', cardNumber: '4111111111111234' }, { id: 'c' }),
      item('login', { name: 'Old' }, { id: 'd', archivedAt: '2026-01-01' }),
      item('login', { name: 'Gone' }, { id: 'e', deletedAt: '2026-01-01' }),
    ]);
    expect(entries).toEqual([
      { id: '7', type: 'login', name: 'Mail', subtitle: 'ann' },
      { id: 'b', type: 'totp', name: 'Code', subtitle: '' },
      { id: 'c', type: 'card', name: 'Visa', subtitle: '•••• 1234' },
    ]);
  });
});
