import { describe, expect, it } from 'vitest';
import { filterItems, type VaultItem } from '../items';
import { testItem } from '../testing/vaultItem';
import { ListSearch } from './listSearch';

const item = (id: number, type: string, data: Record<string, unknown>): VaultItem =>
  testItem(type, data, { id });

const ITEMS = [
  item(1, 'login', { name: 'Northwind 12', username: 'ann@northwind.example' }),
  item(2, 'login', { name: 'Northwind 120', domain: 'northwind.example' }),
  item(3, 'note', { name: 'Northwind notes', notes: 'northwind 12 recovery' }),
  item(4, 'card', { name: 'Contoso card', cardNumber: '4111 1111 1111 1212' }),
  item(5, 'login', { name: 'Fabrikam', username: 'NORTH@fabrikam.example' }),
  item(6, 'identity', { name: 'Me', email: 'wind@home.example' }),
  item(7, 'login', { name: 'Northwind 3', username: 'bob' }),
  item(8, 'login', { name: 'Tailspin 12' }),
];

// Each sequence is typed into one search, as a user types, deletes and switches type.
const typed = (...queries: string[]) => queries.map((query) => ['all', query] as const);
const SEQUENCES: Array<[string, ReadonlyArray<readonly [string, string]>]> = [
  [
    'typing on, then deleting back',
    typed(
      'n',
      'no',
      'nor',
      'northwind',
      'northwind 1',
      'northwind 12',
      'northwind 1',
      'northwind',
      'no',
      '',
    ),
  ],
  [
    'a query inside an earlier one, and one around it',
    typed('orth', 'north', 'nort', 'wind', 'northwind'),
  ],
  ['case and spaces', typed('NORTH', ' north ', 'north', 'North W', 'northw')],
  ['no match, then typing on and back', typed('x', 'xy', 'x', '')],
  [
    'switching type between keys',
    [
      ['all', 'north'],
      ['login', 'north'],
      ['login', 'northwind'],
      ['note', 'northwind'],
      ['all', 'northwind'],
      ['login', ''],
      ['all', ''],
    ],
  ],
];

describe('ListSearch', () => {
  it.each(SEQUENCES)('answers as the plain filter: %s', (_, steps) => {
    const search = new ListSearch(ITEMS);
    for (const [type, query] of steps)
      expect(
        search.results(type, query).map((i) => i.id),
        `${type} ${JSON.stringify(query)}`,
      ).toEqual(filterItems(ITEMS, type, query).map((i) => i.id));
  });

  it('hands back the same array while the matches stay the same', () => {
    const search = new ListSearch(ITEMS);
    const northwind = search.results('all', 'northwind');
    expect(search.results('all', 'northwin')).toBe(northwind);
    expect(search.results('all', 'northwind ')).toBe(northwind);
    expect(search.results('all', 'northwind 1')).not.toBe(northwind);
    expect(search.results('all', '')).toBe(ITEMS);
  });
});
