import { describe, expect, it } from 'vitest';
import { cardMask, filterItems, greetingName, secondLine, shortDate } from './presentation';
import { testItem } from '../testing/vaultItem';
import type { VaultItem } from './vaultItem';

const item = (type: string, data: Record<string, unknown>, id = 1): VaultItem =>
  testItem(type, data, { id });

describe('greetingName', () => {
  it.each([
    ['jane.doe@example.com', 'Jane'],
    ['_bob+tag@example.com', 'Bob'],
    ['mary-ann@example.com', 'Mary'],
    ['@example.com', 'there'],
    ['..@example.com', '..'],
    ['x', 'X'],
  ])('%s greets %s', (email, name) => expect(greetingName(email)).toBe(name));
});

describe('cardMask', () => {
  it.each([
    ['4111 1111 1111 1234', '•••• 1234'],
    ['4111-1111', '•••• 1111'],
    ['123', '••••'],
    ['', '••••'],
  ])('%s → %s', (number, mask) => expect(cardMask(number)).toBe(mask));
});

describe('secondLine', () => {
  it.each([
    [item('totp', { name: 'a', totpSecret: 'X' }), '123456', '123 456'],
    [item('totp', { name: 'a' }), null, 'Generating…'],
    [
      item('card', { name: 'a', cardNumber: '4111111111111234', cardholderName: 'Ann' }),
      undefined,
      '•••• 1234',
    ],
    [item('card', { name: 'a', cardholderName: 'Ann' }), undefined, 'Ann'],
    [item('login', { name: 'a', username: '', domain: 'x.org' }), undefined, 'x.org'],
    [item('note', { name: 'a', notes: 'hidden' }), undefined, ''],
  ])('%# gives the expected line', (it_, code, expected) =>
    expect(secondLine(it_, code)).toBe(expected),
  );

  it('gives no code line for the index', () => {
    expect(secondLine(item('totp', { name: 'a', totpSecret: 'X' }))).toBe('');
  });
});

describe('filterItems', () => {
  const items = [
    item('login', { name: 'Mail', username: 'alice@example.com', password: 'secret-bob' }, 1),
    item('note', { name: 'Diary', notes: 'alice wrote this' }, 2),
    item('login', { name: 'Bank', domain: 'bank.example' }, 3),
    item('identity', { name: 'Me', email: 'ALICE@home.example', fullName: 'Carol' }, 4),
  ];
  it.each([
    ['all', '', [1, 2, 3, 4]],
    ['all', 'ALICE', [1, 4]],
    ['all', '  bank  ', [3]],
    ['all', 'bob', []],
    ['all', 'carol', []],
    ['login', '', [1, 3]],
    ['login', 'alice', [1]],
    ['note', 'alice', []],
  ])('type %s, search %j', (type, query, ids) => {
    expect(filterItems(items, type, query).map((i) => i.id)).toEqual(ids);
  });
});

describe('shortDate', () => {
  it('is blank when missing or unparsable', () => {
    expect(shortDate(null)).toBe('');
    expect(shortDate('not a date')).toBe('');
    expect(shortDate('2026-03-04T10:00:00Z', 'en-GB')).toBe('04/03/2026');
  });
});
