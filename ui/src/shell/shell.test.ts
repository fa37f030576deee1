import { describe, expect, it } from 'vitest';
import { deepLinkPath, deepLinkPaths } from './deepLinks';
import { initialsFor } from './initials';
import { isNavEntryActive } from './navigation';
import { isSession } from './session';

describe('initialsFor', () => {
  it.each([
    ['ann.lee@example.com', 'AN'],
    ['42@example.com', '4'],
    ['x@example.com', 'X'],
    ['j0hn@example.com', 'JH'],
    ['élodie@example.com', 'LO'],
    ['@example.com', '@'],
    ['noatsign', 'NO'],
  ])('%s gives %s', (email, expected) => {
    expect(initialsFor(email)).toBe(expected);
  });
});

describe('deepLinkPath', () => {
  it.each([
    ['orvelle://settings', '/settings'],
    ['orvelle://vault/items/17', '/vault/items/17'],
    ['orvelle://join-org/5?name=Acme%20Inc#k=abc', '/join-org/5?name=Acme%20Inc#k=abc'],
    ['ORVELLE://team/3/', '/team/3/'],
    ['https://settings', null],
    ['mailto:ann@example.com', null],
    ['not a url', null],
    ['', null],
  ])('%s opens %s', (link, expected) => {
    expect(deepLinkPath(link)).toBe(expected);
  });

  it('keeps the accepted links of a list in order', () => {
    expect(
      deepLinkPaths(['orvelle://vault', 42, 'https://x.test/', '::', 'orvelle://settings']),
    ).toEqual(['/vault', '/settings']);
  });
});

describe('isNavEntryActive', () => {
  it.each([
    ['/', '/', true],
    ['/', '/vault', false],
    ['/vault', '/vault', true],
    ['/vault', '/vault/items/3/edit', true],
    ['/vault', '/vaults', false],
    ['/vault', '/Vault/', true],
    ['/team', '/team/4/collections', true],
    ['/settings', '/sessions', false],
  ])('%s on %s is %s', (entry, current, expected) => {
    expect(isNavEntryActive(entry, current)).toBe(expected);
  });
});

describe('isSession', () => {
  const good = { token: 't', email: 'a@b.c', salt: 's', kdfIterations: 600000 };
  it.each([
    [good, true],
    [{ ...good, kdfIterations: -1 }, false],
    [{ ...good, kdfIterations: 4294967296 }, false],
    [{ ...good, kdfIterations: 1.5 }, false],
    [{ token: 't', email: 'a@b.c', salt: 's' }, false],
    [null, false],
    ['{"token":"t"}', false],
  ])('%j is a session: %s', (value, expected) => {
    expect(isSession(value)).toBe(expected);
  });
});
