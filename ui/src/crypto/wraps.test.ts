import { beforeAll, describe, expect, it } from 'vitest';
import { decodeBase64 } from './encoding';
import { importKeyB64, randomKeyB64 } from './keys';
import {
  exportPrivateKeyB64,
  exportPublicKeyB64,
  generateKeyPair,
  importPrivateKeyB64,
  importPublicKeyB64,
  rsaDecrypt,
  rsaUnwrapKey,
  rsaWrapKey,
} from './rsa';
import { openText, unwrapItemKey, wrapItemKey } from './seal';

let pair: CryptoKeyPair;
let publicKey: CryptoKey;
let privateKey: CryptoKey;

beforeAll(async () => {
  pair = await generateKeyPair();
  // Keys that travel are exported and imported again, as a second device would.
  publicKey = await importPublicKeyB64(await exportPublicKeyB64(pair.publicKey));
  privateKey = await importPrivateKeyB64(await exportPrivateKeyB64(pair.privateKey));
});

describe('the two wrapping forms', () => {
  it('seals a key under a symmetric key as its 44-byte text', async () => {
    const itemKey = randomKeyB64();
    const wrappingKey = await importKeyB64(randomKeyB64());
    const wrapped = await wrapItemKey(itemKey, wrappingKey);
    expect(decodeBase64(wrapped.wrappedItemKey)).toHaveLength(44 + 16);
    expect(await openText(wrapped.wrappedItemKey, wrapped.wrappedItemKeyIv, wrappingKey)).toBe(
      itemKey,
    );
    expect(await unwrapItemKey(wrapped.wrappedItemKey, wrapped.wrappedItemKeyIv, wrappingKey)).toBe(
      itemKey,
    );
  });

  it('RSA-encrypts a key as its 32 raw bytes', async () => {
    const itemKey = randomKeyB64();
    const wrapped = await rsaWrapKey(itemKey, publicKey);
    expect(wrapped).toHaveLength(344);
    expect(await rsaDecrypt(wrapped, privateKey)).toEqual(decodeBase64(itemKey));
    expect(await rsaUnwrapKey(wrapped, privateKey)).toBe(itemKey);
  });
});

describe('RSA key pairs', () => {
  it('generates 2048-bit RSA-OAEP SHA-256 keys; imported keys encrypt only or decrypt only', () => {
    expect(pair.publicKey.algorithm).toMatchObject({ name: 'RSA-OAEP', modulusLength: 2048 });
    expect(publicKey.usages).toEqual(['encrypt']);
    expect(privateKey.usages).toEqual(['decrypt']);
  });

  it('fails on a wrong private key and on text that is no key', async () => {
    const wrapped = await rsaWrapKey(randomKeyB64(), publicKey);
    const stranger = await generateKeyPair();
    await expect(rsaDecrypt(wrapped, stranger.privateKey)).rejects.toThrow('private key');
    await expect(importPublicKeyB64('bm90IGEga2V5')).rejects.toThrow('not a valid RSA public key');
    await expect(importPrivateKeyB64(await exportPublicKeyB64(pair.publicKey))).rejects.toThrow(
      'not a valid RSA private key',
    );
  });
});
