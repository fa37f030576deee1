import { describe, expect, it } from 'vitest';
import { ageInDays, passwordHealth, recentItems } from './health';
import type { VaultItem } from './vaultItem';

const NOW = Date.parse('2026-06-30T12:00:00Z');
const DAY = 86_400_000;

// A stand-in estimate for the unit test: passwords starting with "weak" score 1, others 4.
const strength = (pw: string) => (pw.startsWith('weak') ? 1 : 4);

let nextId = 1;
function login(
  password: string | undefined,
  ageDays = 0,
  extra: Partial<VaultItem> = {},
): VaultItem {
  return {
    id: nextId++,
    type: 'login',
    data: password === undefined ? { name: 'l' } : { name: 'l', password },
    updatedAt: new Date(NOW - ageDays * DAY).toISOString(),
    vaultIds: [],
    archivedAt: null,
    deletedAt: null,
    revision: null,
    collections: [],
    ...extra,
  };
}

describe('passwordHealth', () => {
  it.each([
    ['no logins', [], { logins: 0, weak: 0, reused: 0, old: 0, atRisk: 0, percentage: 100 }],
    [
      'login without password is not counted',
      [login(undefined), login('')],
      { logins: 0, percentage: 100 },
    ],
    [
      'one weak',
      [login('weak1'), login('Strong-1')],
      { logins: 2, weak: 1, atRisk: 1, percentage: 50 },
    ],
    [
      'case differs: not reused',
      [login('Strong-A'), login('strong-a')],
      { reused: 0, percentage: 100 },
    ],
    [
      'same password: both reused',
      [login('Same-1'), login('Same-1'), login('Other')],
      { reused: 2, atRisk: 2, percentage: 33 },
    ],
    [
      'old at exactly 180 days',
      [login('A-1', 180), login('B-1', 179.99)],
      { old: 1, percentage: 50 },
    ],
    [
      'weak, reused and old counts once',
      [login('weak', 200), login('weak', 0)],
      { weak: 2, reused: 2, old: 1, atRisk: 2, percentage: 0 },
    ],
    [
      'archived and other types ignored',
      [login('weak', 0, { archivedAt: 'x' }), { ...login('weak'), type: 'password' }],
      { logins: 0 },
    ],
    ['halves round up', [login('a'), login('weak')], { percentage: 50 }],
    [
      'unparsable date is never old',
      [login('A', 0, { updatedAt: 'soon' }), login('B', 0, { updatedAt: null })],
      { old: 0 },
    ],
  ])('%s', (_name, items, expected) => {
    expect(passwordHealth(items as VaultItem[], strength, NOW)).toMatchObject(expected);
  });

  it('counts whole elapsed days', () => {
    expect(ageInDays(new Date(NOW - 180 * DAY + 1).toISOString(), NOW)).toBe(179);
  });
});

describe('recentItems', () => {
  it('takes the five newest active items, undated last', () => {
    const items = [
      login('a', 10),
      login('b', 1),
      login('c', 0, { updatedAt: null }),
      login('d', 5),
      login('e', 3, { archivedAt: 'x' }),
      login('f', 2),
      login('g', 7),
    ];
    expect(recentItems(items).map((i) => i.data.password)).toEqual(['b', 'f', 'd', 'g', 'a']);
  });
});
