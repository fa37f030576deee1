import { beforeAll, describe, expect, it } from 'vitest';
import { decodeBase64, encodeBase64 } from './encoding';
import { importKeyB64, randomKeyB64 } from './keys';
import { open, openText, resealAll, seal, sealText } from './seal';

let key: CryptoKey;
let otherKey: CryptoKey;

beforeAll(async () => {
  key = await importKeyB64(randomKeyB64());
  otherKey = await importKeyB64(randomKeyB64());
});

describe('sealing', () => {
  it.each(['', 'hunter2', 'zoë 🔑 日本', '\uFEFFwith a byte-order mark'])(
    'round-trips %j with a 12-byte IV and a 16-byte tag',
    async (text) => {
      const sealed = await sealText(text, key);
      expect(decodeBase64(sealed.iv)).toHaveLength(12);
      expect(decodeBase64(sealed.ciphertext)).toHaveLength(
        new TextEncoder().encode(text).length + 16,
      );
      expect(await openText(sealed.ciphertext, sealed.iv, key)).toBe(text);
    },
  );

  it('draws a fresh IV every time', async () => {
    const [a, b] = await Promise.all([sealText('same', key), sealText('same', key)]);
    expect(a.iv).not.toBe(b.iv);
    expect(a.ciphertext).not.toBe(b.ciphertext);
  });

  it('fails on a wrong key, a changed ciphertext or a wrong IV', async () => {
    const sealed = await seal(new TextEncoder().encode('secret'), key);
    const flipped = sealed.ciphertext.slice();
    flipped[0]! ^= 1;
    const otherIv = sealed.iv.slice();
    otherIv[11]! ^= 1;
    await expect(open(sealed.ciphertext, sealed.iv, otherKey)).rejects.toThrow(
      'could not be decrypted',
    );
    await expect(open(flipped, sealed.iv, key)).rejects.toThrow('could not be decrypted');
    await expect(open(sealed.ciphertext, otherIv, key)).rejects.toThrow('could not be decrypted');
  });

  it('opens invalid UTF-8 with replacement characters', async () => {
    const sealed = await seal(Uint8Array.of(0x61, 0xff, 0x62), key);
    const text = await openText(encodeBase64(sealed.ciphertext), encodeBase64(sealed.iv), key);
    expect(text).toBe('a\uFFFDb');
  });
});

describe('resealAll', () => {
  it('re-seals every record under the new key and keeps the other fields', async () => {
    const records = await Promise.all(
      ['one', 'two', 'three'].map(async (text, id) => ({ id, ...(await sealText(text, key)) })),
    );
    const resealed = await resealAll(key, otherKey, records);
    expect(resealed.map((r) => r.id)).toEqual([0, 1, 2]);
    const texts = await Promise.all(resealed.map((r) => openText(r.ciphertext, r.iv, otherKey)));
    expect(texts).toEqual(['one', 'two', 'three']);
  });

  it('fails as a whole when one record does not open', async () => {
    const good = { id: 1, ...(await sealText('good', key)) };
    const bad = { id: 2, ...(await sealText('bad', otherKey)) };
    await expect(resealAll(key, otherKey, [good, bad])).rejects.toThrow('could not be decrypted');
  });
});
