import { createDecipheriv, hkdfSync, pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { decodeBase64, encodeBase64 } from './encoding';
import { deriveKeys, deriveLabelledKey, importKeyB64, randomKeyB64 } from './keys';
import { open, seal } from './seal';

async function rawKey(key: CryptoKey): Promise<string> {
  return encodeBase64(new Uint8Array(await crypto.subtle.exportKey('raw', key)));
}

function nodeDerive(password: string, salt: string, iterations: number) {
  const out = pbkdf2Sync(
    Buffer.from(password, 'utf8'),
    Buffer.from(salt, 'utf8'),
    iterations,
    64,
    'sha256',
  );
  return { enc: out.subarray(0, 32).toString('base64'), auth: out.subarray(32).toString('base64') };
}

describe('deriveKeys', () => {
  it.each([
    ['plain ASCII', 'correct horse', 'user@example.com', 1000],
    // A salt that is valid base64 is still used as its UTF-8 text.
    ['base64-looking salt', 'pw', 'c2FsdHNhbHRzYWx0c2FsdA==', 1000],
    ['composed é', 'caf\u00e9 \u{1F511}', 'sälz', 10],
    ['decomposed é is not normalised', 'cafe\u0301 \u{1F511}', 'sälz', 10],
    ['untrimmed password', '  pw  ', 's', 1],
  ])('matches PBKDF2-HMAC-SHA-256 of Node for %s', async (_case, password, salt, iterations) => {
    const { encKey, authKey } = await deriveKeys(password, salt, iterations);
    const expected = nodeDerive(password, salt, iterations);
    expect(await rawKey(encKey)).toBe(expected.enc);
    expect(authKey).toBe(expected.auth);
    expect(authKey).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(encKey.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    expect(encKey.usages.sort()).toEqual(['decrypt', 'encrypt']);
  });

  it('uses 600000 iterations when none is given', async () => {
    const { authKey } = await deriveKeys('pw', 'salt');
    expect(authKey).toBe(nodeDerive('pw', 'salt', 600000).auth);
  });

  it('changes both keys when any input changes', async () => {
    const base = await deriveKeys('pw', 'salt', 100);
    for (const other of [
      await deriveKeys('pw2', 'salt', 100),
      await deriveKeys('pw', 'salt2', 100),
      await deriveKeys('pw', 'salt', 101),
    ]) {
      expect(other.authKey).not.toBe(base.authKey);
      expect(await rawKey(other.encKey)).not.toBe(await rawKey(base.encKey));
    }
  });
});

describe('random keys', () => {
  it('are 32 fresh bytes as 44 characters, imported as non-exportable AES-GCM keys', async () => {
    const a = randomKeyB64();
    expect(a).toHaveLength(44);
    expect(decodeBase64(a)).toHaveLength(32);
    expect(randomKeyB64()).not.toBe(a);
    const key = await importKeyB64(a);
    expect(key.extractable).toBe(false);
    expect(key.usages.sort()).toEqual(['decrypt', 'encrypt']);
  });
});

describe('deriveLabelledKey', () => {
  it('is HKDF-SHA-256 of the encryption key with the label, and opens nothing the key sealed', async () => {
    const { encKey } = await deriveKeys('pw', 'salt', 10);
    const raw = Buffer.from(await rawKey(encKey), 'base64');
    const copyKey = await deriveLabelledKey(encKey, 'orvelle vault copy v1');
    const sealed = await seal(new TextEncoder().encode('records'), copyKey);
    // Node's HKDF gives the same key: it opens what the derived key sealed.
    const expected = Buffer.from(
      hkdfSync('sha256', raw, Buffer.alloc(0), 'orvelle vault copy v1', 32),
    );
    const body = sealed.ciphertext.subarray(0, sealed.ciphertext.length - 16);
    const decipher = createDecipheriv('aes-256-gcm', expected, sealed.iv);
    decipher.setAuthTag(sealed.ciphertext.subarray(sealed.ciphertext.length - 16));
    expect(Buffer.concat([decipher.update(body), decipher.final()]).toString()).toBe('records');

    await expect(open(sealed.ciphertext, sealed.iv, encKey)).rejects.toThrow();
    const other = await deriveLabelledKey(encKey, 'another use');
    await expect(open(sealed.ciphertext, sealed.iv, other)).rejects.toThrow();
    expect(copyKey.extractable).toBe(false);
  });
});
