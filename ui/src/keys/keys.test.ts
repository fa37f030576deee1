// The key layer against the reference service: one pair per account, never replaced.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { generateKeyPair, randomKeyB64, importKeyB64 } from '@/crypto';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import {
  ensureKeyPair,
  loadUserRecord,
  lookupOwnPublicKey,
  lookupPublicKey,
  OWN_PUBLIC_KEY_MISMATCH,
  PRIVATE_KEY_UNREADABLE,
} from './index';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('key pair and public-key lookup');

const PASSWORD = 'correct horse battery staple';

describe.skipIf(!binary)('key pair and public-key lookup', { timeout: 60_000 }, () => {
  let service: ReferenceService;
  let racer: TestAccount;
  let single: TestAccount;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    service.createAccount('racer@example.com', PASSWORD, { verified: true });
    service.createAccount('single@example.com', PASSWORD, { verified: true });
    single = await signInTestAccount(service.apiUrl, 'single@example.com', PASSWORD);
    racer = await signInTestAccount(service.apiUrl, 'racer@example.com', PASSWORD);
  }, 120_000);
  afterAll(() => service?.stop());

  it('makes a pair on first need and opens the same one afterwards', async () => {
    const { token, encKey, email } = single;
    const before = await loadUserRecord(token);
    expect(before.has_keypair).toBe(false);

    const made = await ensureKeyPair(token, before, encKey);
    const after = await loadUserRecord(token);
    expect(after.has_keypair).toBe(true);
    const opened = await ensureKeyPair(token, after, encKey);
    // Both private keys belong to the public key the service hands out for this address.
    await expect(lookupOwnPublicKey(token, email, made)).resolves.toBeDefined();
    await expect(lookupOwnPublicKey(token, email, opened)).resolves.toBeDefined();
    expect((await lookupPublicKey(token, email)).user_id).toBe(after.id);
  });

  it('two devices racing both end up with the pair on file', async () => {
    const { token, encKey, email } = racer;
    const stale = await loadUserRecord(token);
    const keys = await Promise.all([
      ensureKeyPair(token, stale, encKey),
      ensureKeyPair(token, stale, encKey),
      ensureKeyPair(token, stale, encKey),
    ]);
    for (const key of keys) {
      await expect(lookupOwnPublicKey(token, email, key)).resolves.toBeDefined();
    }
  });

  it('a pair that does not open is an error and is never replaced', async () => {
    const { token } = single;
    const me = await loadUserRecord(token);
    const otherKey = await importKeyB64(randomKeyB64());
    await expect(ensureKeyPair(token, me, otherKey)).rejects.toThrow(PRIVATE_KEY_UNREADABLE);
    // Even a caller that believes there is no pair cannot replace the one on file.
    const keyless = { ...me, has_keypair: false, wrapped_private_key: '' };
    await expect(ensureKeyPair(token, keyless, otherKey)).rejects.toThrow(PRIVATE_KEY_UNREADABLE);
    expect(await loadUserRecord(token)).toEqual(me);
  });

  it("refuses the service's copy of the own public key when it does not fit the private key", async () => {
    const stranger = await generateKeyPair();
    await expect(
      lookupOwnPublicKey(single.token, single.email, stranger.privateKey),
    ).rejects.toThrow(OWN_PUBLIC_KEY_MISMATCH);
  });

  it('answers an address without a pair like an unknown one', async () => {
    service.createAccount('keyless@example.com', PASSWORD, { verified: true });
    const keyless = await lookupPublicKey(single.token, 'keyless@example.com').catch(
      (e: Error) => e,
    );
    const unknown = await lookupPublicKey(single.token, 'nobody@example.com').catch(
      (e: Error) => e,
    );
    expect(keyless).toBeInstanceOf(Error);
    expect((keyless as Error).message).toBe((unknown as Error).message);
  });
});
