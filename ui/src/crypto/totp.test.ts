import { describe, expect, it } from 'vitest';
import { totpCode } from './totp';

// Base32 of the ASCII key "12345678901234567890" used by the RFC 6238 SHA-1 test vectors.
const RFC_SECRET = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ';

describe('totpCode', () => {
  it.each([
    [59, '94287082'],
    [1111111109, '07081804'],
    [1111111111, '14050471'],
    [1234567890, '89005924'],
    [2000000000, '69279037'],
    [20000000000, '65353130'],
  ])('matches the published vector at %i seconds', async (atUnixSeconds, code) => {
    expect(await totpCode(RFC_SECRET, { digits: 8, atUnixSeconds })).toBe(code);
  });

  it('pads small values with leading zeros to the digit count', async () => {
    expect(await totpCode(RFC_SECRET, { atUnixSeconds: 1111111109 })).toBe('081804');
  });

  it('changes counter between the last second of a period and the first of the next', async () => {
    const last = await totpCode(RFC_SECRET, { atUnixSeconds: 59.9 });
    expect(await totpCode(RFC_SECRET, { atUnixSeconds: 30 })).toBe(last);
    expect(await totpCode(RFC_SECRET, { atUnixSeconds: 60 })).not.toBe(last);
    expect(await totpCode(RFC_SECRET, { atUnixSeconds: 59, periodSeconds: 60 })).toBe(
      await totpCode(RFC_SECRET, { atUnixSeconds: 0, periodSeconds: 60 }),
    );
  });

  it('accepts a lower-case, spaced, padded secret', async () => {
    expect(
      await totpCode('gezd gnbv gy3t qojq gezd gnbv gy3t qojq===', { atUnixSeconds: 59 }),
    ).toBe('287082');
  });

  it.each(['', '  ', '1890!'])(
    'fails for a secret without base32 characters: %j',
    async (secret) => {
      await expect(totpCode(secret)).rejects.toThrow('no valid base32');
    },
  );
});
