import { describe, expect, it } from 'vitest';
import { CHARACTER_SETS, generatePassword, type RandomBytes } from './generator';

/** A random source that replays the given bytes, then fills with zeros. */
function scripted(bytes: number[]): RandomBytes & { consumed: () => number } {
  let index = 0;
  const source = ((target: Uint8Array) => {
    for (let i = 0; i < target.length; i++) target[i] = index < bytes.length ? bytes[index++]! : 0;
  }) as RandomBytes & { consumed: () => number };
  source.consumed = () => index;
  return source;
}

describe('generatePassword', () => {
  it('redraws bytes at or above the limit instead of reducing them', () => {
    // numbers only: n = 8, limit = 256 - 0 = 256, so nothing is rejected; length 1 picks byte % 8.
    expect(
      generatePassword(
        { length: 1, uppercase: false, lowercase: false, symbols: false },
        scripted([13]),
      ),
    ).toBe(CHARACTER_SETS.numbers[13 % 8]);
    // symbols only: n = 13, limit = 256 - 9 = 247. 247 and 255 are rejected, 20 picks 20 % 13 = 7.
    const source = scripted([247, 255, 20]);
    const pw = generatePassword(
      { length: 1, uppercase: false, lowercase: false, numbers: false },
      source,
    );
    expect(pw).toBe(CHARACTER_SETS.symbols[7]);
  });

  it('the shuffle uses the same rejection rule', () => {
    // Two numbers: picks 2 and 3 ("45"), then the shuffle with n = 2 (limit 256) swaps on an even byte.
    const noSwap = generatePassword(
      { length: 2, uppercase: false, lowercase: false, symbols: false },
      scripted([2, 3, 1]),
    );
    const swap = generatePassword(
      { length: 2, uppercase: false, lowercase: false, symbols: false },
      scripted([2, 3, 0]),
    );
    expect(noSwap).toBe('45');
    expect(swap).toBe('54');
    // Three numbers: the shuffle's first draw has n = 3, limit 255: byte 255 is redrawn.
    const source = scripted([0, 0, 0, 255, 2, 0]);
    generatePassword({ length: 3, uppercase: false, lowercase: false, symbols: false }, source);
    expect(source.consumed()).toBe(6);
  });

  it.each([1, 8, 20, 40])('gives %i characters, every set represented when it fits', (length) => {
    for (let run = 0; run < 50; run++) {
      const pw = generatePassword({ length });
      expect(pw).toHaveLength(length);
      expect(pw).not.toMatch(/[IOlo01]/);
      if (length >= 4) {
        for (const chars of Object.values(CHARACTER_SETS)) {
          expect([...pw].some((c) => chars.includes(c))).toBe(true);
        }
      }
    }
  });

  it.each([
    [{ length: 8, uppercase: false, lowercase: false, symbols: false }, /^[2-9]{8}$/],
    [{ length: 1, lowercase: false, numbers: false }, /^[A-HJ-NP-Z!@#$%^&*\-_=+?]$/],
  ])('keeps to the enabled sets %j', (settings, pattern) => {
    for (let run = 0; run < 50; run++) expect(generatePassword(settings)).toMatch(pattern);
  });

  it('refuses when no set is enabled', () => {
    expect(() =>
      generatePassword({ uppercase: false, lowercase: false, numbers: false, symbols: false }),
    ).toThrow('generatePassword: at least one character set must be enabled');
  });
});
