// The organization cache and invite links on their own: what local storage holds, what the
// service is told, and what the join screen reads back.
import { beforeEach, describe, expect, it } from 'vitest';
import { importKeyB64, randomKeyB64 } from '@/crypto';
import { buildInviteLink, inviteKey, inviteName, withoutFragment } from './inviteLinks';
import {
  ORGANIZATION_CACHE_KEY,
  cachedOrganizationKey,
  cachedOrganizationName,
  listCachedOrganizations,
  rememberOrganization,
  renameCachedOrganization,
} from './organizationCache';

describe('organization cache', () => {
  let encKey: CryptoKey;
  beforeEach(async () => {
    localStorage.clear();
    encKey = await importKeyB64(randomKeyB64());
  });

  it('stores the key sealed and opens it only with the same encryption key', async () => {
    const orgKey = randomKeyB64();
    await rememberOrganization(
      { orgId: 'org-1', name: 'Acme', role: 'owner', orgVaultKeyB64: orgKey },
      encKey,
    );
    const stored = localStorage.getItem(ORGANIZATION_CACHE_KEY)!;
    expect(stored).not.toContain(orgKey);
    const [entry] = JSON.parse(stored) as { orgVaultKeyB64: string; joinedAt: string }[];
    expect(Object.keys(JSON.parse(entry!.orgVaultKeyB64) as object)).toEqual(['ciphertext', 'iv']);
    expect(entry!.joinedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    expect(await cachedOrganizationKey('org-1', encKey)).toBe(orgKey);
    expect(await cachedOrganizationKey('org-1', await importKeyB64(randomKeyB64()))).toBeNull();
    expect(await cachedOrganizationKey('org-2', encKey)).toBeNull();
  });

  it('reads an older entry holding the key in the clear, and seals it at the next write', async () => {
    const orgKey = randomKeyB64();
    localStorage.setItem(
      ORGANIZATION_CACHE_KEY,
      JSON.stringify([
        {
          orgId: 'old',
          name: 'Old',
          role: 'member',
          orgVaultKeyB64: orgKey,
          joinedAt: '2024-01-01T00:00:00.000Z',
        },
      ]),
    );
    expect(await cachedOrganizationKey('old', encKey)).toBe(orgKey);
    await rememberOrganization(
      { orgId: 'old', name: 'Old', role: 'member', orgVaultKeyB64: orgKey },
      encKey,
    );
    expect(localStorage.getItem(ORGANIZATION_CACHE_KEY)).not.toContain(orgKey);
    expect(await cachedOrganizationKey('old', encKey)).toBe(orgKey);
  });

  it('keeps one entry per organization, lists newest first, and renames without touching the key', async () => {
    const first = randomKeyB64();
    await rememberOrganization(
      { orgId: 'a', name: 'A', role: 'owner', orgVaultKeyB64: first },
      encKey,
    );
    await new Promise((done) => setTimeout(done, 5));
    await rememberOrganization(
      { orgId: 'b', name: 'B', role: 'member', orgVaultKeyB64: randomKeyB64() },
      encKey,
    );
    await new Promise((done) => setTimeout(done, 5));
    await rememberOrganization(
      { orgId: 'a', name: 'A again', role: 'admin', orgVaultKeyB64: first },
      encKey,
    );
    expect(listCachedOrganizations().map((e) => [e.orgId, e.name, e.role])).toEqual([
      ['a', 'A again', 'admin'],
      ['b', 'B', 'member'],
    ]);

    renameCachedOrganization('a', 'Renamed & Co');
    renameCachedOrganization('missing', 'Nobody');
    expect(cachedOrganizationName('a')).toBe('Renamed & Co');
    expect(cachedOrganizationName('missing')).toBeNull();
    expect(await cachedOrganizationKey('a', encKey)).toBe(first);
  });

  it.each([['not json'], ['{"orgId":"a"}'], ['[1, null, {"orgId": 5}]']])(
    'counts unreadable storage %s as empty',
    async (text) => {
      localStorage.setItem(ORGANIZATION_CACHE_KEY, text);
      expect(listCachedOrganizations()).toEqual([]);
      await rememberOrganization(
        { orgId: 'x', name: 'X', role: 'owner', orgVaultKeyB64: randomKeyB64() },
        encKey,
      );
      expect(listCachedOrganizations().map((e) => e.orgId)).toEqual(['x']);
    },
  );
});

describe('invite links', () => {
  it('carry the name form-encoded and the key percent-encoded, and read back unchanged', () => {
    const key = 'a+b/c==';
    const link = buildInviteLink('6f1c-org', 'Smith & Sons Ltd', key);
    expect(link).toBe('orvelle://join-org/6f1c-org?name=Smith+%26+Sons+Ltd#key=a%2Bb%2Fc%3D%3D');
    // What the shell opens: the host, path, query and fragment of the link as they stand.
    const url = new URL(link);
    expect(`/${url.host}${url.pathname}`).toBe('/join-org/6f1c-org');
    expect(inviteName(url.search)).toBe('Smith & Sons Ltd');
    expect(inviteKey(url.hash)).toBe(key);
  });

  it('reach the service without the key', () => {
    const key = randomKeyB64();
    const link = buildInviteLink('org', 'Acme', key);
    expect(withoutFragment(link)).toBe('orvelle://join-org/org?name=Acme');
    expect(withoutFragment('orvelle://join-org/org?name=Acme')).toBe(
      'orvelle://join-org/org?name=Acme',
    );
  });

  it.each([
    ['', null],
    ['#', null],
    ['#key=', null],
    ['#other=1', null],
    ['#key=abc%3D&x=1', 'abc='],
  ])('finds the key of the fragment %j', (hash, expected) => {
    expect(inviteKey(hash)).toBe(expected);
  });

  it('has no name without a name query', () => {
    expect(inviteName('')).toBeNull();
    expect(inviteName('?name=')).toBeNull();
  });
});
