import { describe, expect, it } from 'vitest';
import { decodeBase32, decodeBase64, encodeBase64 } from './encoding';

// Copied into this realm's Uint8Array: jsdom's globals and Node's TextEncoder differ.
const ascii = (text: string) => Uint8Array.from(new TextEncoder().encode(text));

describe('base64', () => {
  it.each([
    ['', ''],
    ['f', 'Zg=='],
    ['fo', 'Zm8='],
    ['foo', 'Zm9v'],
    ['foob', 'Zm9vYg=='],
    ['fooba', 'Zm9vYmE='],
    ['foobar', 'Zm9vYmFy'],
  ])('encodes %j as %j and back', (plain, encoded) => {
    expect(encodeBase64(ascii(plain))).toBe(encoded);
    expect(decodeBase64(encoded)).toEqual(ascii(plain));
  });

  it('round-trips every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(encodeBase64(all)).toBe(Buffer.from(all).toString('base64'));
    expect(decodeBase64(encodeBase64(all))).toEqual(all);
  });

  it.each([
    ['missing padding', 'Zm9vYg', ascii('foob')],
    ['white space and line breaks', ' Zm9v\nYmFy\t', ascii('foobar')],
    // URL-safe characters are not part of the alphabet: they are dropped, so the bytes differ.
    ['URL-safe "-" and "_" dropped', '-_-_Zm9v', ascii('foo')],
    ['stray "=" inside skipped', 'Zm=9v', ascii('foo')],
    ['only junk', '!!@@', new Uint8Array()],
    ['leftover bits dropped', 'Zm9vY', ascii('foo')],
  ])('decodes leniently: %s', (_case, text, bytes) => {
    expect(decodeBase64(text)).toEqual(bytes);
  });
});

describe('base32', () => {
  it.each([
    ['MZXW6YTBOI======', 'foobar'],
    ['mzxw6ytboi', 'foobar'],
    ['MZXW 6YTB OI', 'foobar'],
    ['MZXW6YQ=', 'foob'],
    ['MY======', 'f'],
    ['GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ', '12345678901234567890'],
    // 0, 1, 8 and 9 are not in the alphabet: skipped.
    ['M1Z8X0W96', 'foo'],
    ['', ''],
    ['1890!', ''],
  ])('decodes %j', (text, plain) => {
    expect(decodeBase32(text)).toEqual(ascii(plain));
  });
});
