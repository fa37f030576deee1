// Service-account credentials and the small rules of the developer screens.
import { describe, expect, it } from 'vitest';
import {
  importKeyB64,
  importPrivateKeyB64,
  importPublicKeyB64,
  openText,
  randomKeyB64,
  rsaUnwrapKey,
  rsaWrapKey,
} from '@/crypto';
import { makeServiceAccountCredentials, redirectUris, shortKey } from './serviceAccountKeys';

describe('service account credentials', () => {
  it('seal a private key that opens with the shown secret and nothing else', async () => {
    const { body, secret } = await makeServiceAccountCredentials();
    expect(secret).toHaveLength(44);
    const pkcs8 = await openText(
      body.wrapped_private_key,
      body.wrapped_private_key_iv,
      await importKeyB64(secret),
    );
    // The opened key unwraps what is wrapped for the account's public key.
    const collectionKey = randomKeyB64();
    const wrapped = await rsaWrapKey(collectionKey, await importPublicKeyB64(body.public_key));
    expect(await rsaUnwrapKey(wrapped, await importPrivateKeyB64(pkcs8))).toBe(collectionKey);
    await expect(
      openText(
        body.wrapped_private_key,
        body.wrapped_private_key_iv,
        await importKeyB64(randomKeyB64()),
      ),
    ).rejects.toThrow();
    expect(JSON.stringify(body)).not.toContain(secret);
  });
});

describe('developer screen rules', () => {
  it.each([
    ['a'.repeat(24), 'a'.repeat(24)],
    ['0123456789AB' + 'x'.repeat(20) + 'TAIL5678', '0123456789AB…TAIL5678'],
  ])('shows %s as %s', (key, shown) => {
    expect(shortKey(key)).toBe(shown);
  });

  it('reads redirect URIs one per line, trimmed, without blank lines', () => {
    expect(redirectUris('  \n\r\n \t')).toEqual([]);
    expect(redirectUris(' https://a.example/cb \r\n\nmyapp:/cb\n')).toEqual([
      'https://a.example/cb',
      'myapp:/cb',
    ]);
  });
});
