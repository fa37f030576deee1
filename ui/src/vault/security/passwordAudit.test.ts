import { describe, expect, it } from 'vitest';
import { estimateStrength } from '@/kit';
import type { VaultItem } from '../items';
import { ratingLabel } from '../home';
import { auditPasswords, relativeAge, securityScore } from './passwordAudit';

const NOW = Date.parse('2026-06-30T12:00:00Z');
const DAY = 86_400_000;
const strength = (pw: string) => estimateStrength(pw).score;

let nextId = 1;
function login(password: string, ageDays = 0, extra: Partial<VaultItem> = {}): VaultItem {
  return {
    id: nextId++,
    type: 'login',
    data: { name: 'l', password },
    updatedAt: new Date(NOW - ageDays * DAY).toISOString(),
    vaultIds: [],
    archivedAt: null,
    deletedAt: null,
    revision: null,
    collections: [],
    ...extra,
  };
}

// Strong, distinct passwords: each login counts for nothing unless the case says so.
const strong = (n: number) => `Kx9!vQ2#mL7$pR4^${n}wZ8&`;

describe('security score and rating', () => {
  it.each([
    ['no recovery key and no logins', [], false, 900, 'Fantastic'],
    ['two logins sharing a weak password', [login('123456'), login('123456')], true, 720, 'Good'],
    [
      'ten weak distinct recent passwords',
      Array.from({ length: 10 }, (_, i) => login(`abc${i}`)),
      true,
      200,
      'At risk',
    ],
    [
      'thirteen weak logins never go below zero',
      Array.from({ length: 13 }, (_, i) => login(`abc${i}`)),
      true,
      0,
      'At risk',
    ],
    [
      'an archived weak login counts',
      [login('abc', 0, { archivedAt: '2026-06-01' })],
      true,
      920,
      'Fantastic',
    ],
    [
      'a trashed weak login does not',
      [login('abc', 0, { deletedAt: '2026-06-01' })],
      true,
      1000,
      'Fantastic',
    ],
    ['one old strong login', [login(strong(1), 200)], true, 970, 'Fantastic'],
    ['a login without password is not counted', [login('')], true, 1000, 'Fantastic'],
  ])('%s', (_, items, hasRecoveryKey, score, rating) => {
    const audit = auditPasswords(items, strength, hasRecoveryKey, NOW);
    expect(audit.score).toBe(score);
    expect(ratingLabel(audit.score)).toBe(rating);
  });

  it('rates at the gauge thresholds', () => {
    expect([900, 899, 700, 699, 400, 399].map(ratingLabel)).toEqual([
      'Fantastic',
      'Good',
      'Good',
      'Weak',
      'Weak',
      'At risk',
    ]);
    expect(securityScore({ weak: 0, reused: 0, old: 0 }, false)).toBe(900);
  });

  it('puts a login into every set it belongs to, reuse by exact case-sensitive equality', () => {
    const shared = login('abc', 200);
    const twin = login('abc', 0);
    const caseOnly = login('ABC', 0);
    const audit = auditPasswords([shared, twin, caseOnly], strength, true, NOW);
    expect(audit.weak).toEqual([shared, twin, caseOnly]);
    expect(audit.reused).toEqual([shared, twin]);
    expect(audit.old).toEqual([shared]);
  });

  it.each([
    [179, false],
    [180, true],
    [181, true],
  ])('a login changed %i days ago is old: %s', (days, old) => {
    const audit = auditPasswords([login(strong(days), days)], strength, true, NOW);
    expect(audit.old.length === 1).toBe(old);
  });

  it('never counts a login without a readable date as old', () => {
    const items = [
      login(strong(1), 0, { updatedAt: null }),
      login(strong(2), 0, { updatedAt: 'soon' }),
    ];
    expect(auditPasswords(items, strength, true, NOW).old).toEqual([]);
  });
});

describe('relativeAge', () => {
  const ago = (days: number) => new Date(NOW - days * DAY).toISOString();
  it.each([
    [ago(0), 'Today'],
    [ago(1), '1 day ago'],
    [ago(2), '2 days ago'],
    [ago(29), '29 days ago'],
    [ago(30), '1 month ago'],
    [ago(45), '1 month ago'],
    [ago(359), '11 months ago'],
    [ago(364), '1 year ago'],
    [ago(365), '1 year ago'],
    [ago(400), '1 year ago'],
    [ago(730), '2 years ago'],
    [null, 'Unknown'],
    ['not a date', 'Unknown'],
    [new Date(NOW + 3_600_000).toISOString(), 'Today'],
  ])('%s → %s', (updatedAt, text) => {
    expect(relativeAge(updatedAt, NOW)).toBe(text);
  });
});
