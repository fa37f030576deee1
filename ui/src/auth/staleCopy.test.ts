// A vault copy on this device and a password the service refuses, against the reference service:
// a mistyped password leaves the copy alone, while an old password that still opens the copy
// (the password was changed on another device, or the account deleted) removes it.
import { expect, it } from 'vitest';
import { ApiError, kdfParams } from '@/api';
import { deriveKeys, sealVaultCopy, vaultCopyKey } from '@/crypto';
import { describeWithService, FIXTURE_PASSWORD } from '@/testing/serviceFixture';
import { signIn } from './signIn';

const EMAIL = 'traveller@example.com';
const ITERATIONS = 600000;

describeWithService(
  'a vault copy the service no longer reaches',
  { accounts: [EMAIL] },
  (fixture) => {
    /** Keeps a copy on the fake host, sealed under the keys of `password`. */
    async function keepCopySealedFor(password: string) {
      const { salt } = (await kdfParams(EMAIL)) as { salt: string };
      const { encKey } = await deriveKeys(password, salt, ITERATIONS);
      const sealed = await sealVaultCopy(
        { records: [], cursor: '1', syncedAt: Date.now() },
        await vaultCopyKey(encKey),
      );
      fixture.bridge.vaultCopies.set(EMAIL, { sealed, salt, kdfIterations: ITERATIONS });
    }

    it.each([
      { case: 'a mistyped password keeps it', sealedFor: FIXTURE_PASSWORD, kept: true },
      {
        case: 'an old password that opens it removes it',
        sealedFor: 'an older password',
        kept: false,
      },
    ])('$case', async ({ sealedFor, kept }) => {
      await keepCopySealedFor(sealedFor);
      const typed = kept ? 'a mistyped password' : sealedFor;
      const refusal = await signIn(EMAIL, typed, async () => undefined).catch((e: unknown) => e);
      expect(refusal).toBeInstanceOf(ApiError);
      expect((refusal as ApiError).status).toBe(401);
      expect(fixture.bridge.vaultCopies.has(EMAIL)).toBe(kept);
    });
  },
);
