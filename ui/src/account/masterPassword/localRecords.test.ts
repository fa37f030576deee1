// Re-sealing the device's own sealed values after a password change: each store's field, only
// under the old keys, other accounts' entries and entries in the clear left alone.
import { beforeEach, describe, expect, it } from 'vitest';
import { importKeyB64, openText, randomKeyB64, sealText } from '@/crypto';
import { resealLocalRecords } from './localRecords';

const sealedJson = async (text: string, key: CryptoKey) =>
  JSON.stringify(await sealText(text, key));

async function opened(value: string, key: CryptoKey): Promise<string> {
  const { ciphertext, iv } = JSON.parse(value) as { ciphertext: string; iv: string };
  return openText(ciphertext, iv, key);
}

describe('resealLocalRecords', () => {
  beforeEach(() => localStorage.clear());

  it('re-seals every store under the new key and leaves what the old keys do not open', async () => {
    const [older, old, next, stranger] = await Promise.all(
      Array.from({ length: 4 }, () => importKeyB64(randomKeyB64())),
    );
    const strangerLink = await sealedJson('https://orvelle.example/share/x#k', stranger!);
    localStorage.setItem(
      'orvelle.shareLinks',
      JSON.stringify([
        { uuid: 'a', viewUrl: await sealedJson('https://orvelle.example/share/a#k', old!) },
        { uuid: 'b', viewUrl: strangerLink },
        { uuid: 'c', viewUrl: 'https://orvelle.example/share/c#in-the-clear' },
      ]),
    );
    localStorage.setItem(
      'orvelle.organizations',
      JSON.stringify([{ orgId: 'o1', orgVaultKeyB64: await sealedJson('org-key', older!) }]),
    );
    localStorage.setItem(
      'orvelle.collections',
      JSON.stringify([
        { collectionId: 7, keyB64: await sealedJson('col-key', old!), keyVersion: 2 },
      ]),
    );

    await resealLocalRecords([old!, older!], next!);

    const links = JSON.parse(localStorage.getItem('orvelle.shareLinks')!) as {
      viewUrl: string;
    }[];
    expect(await opened(links[0]!.viewUrl, next!)).toBe('https://orvelle.example/share/a#k');
    expect(links[1]!.viewUrl).toBe(strangerLink);
    expect(links[2]!.viewUrl).toBe('https://orvelle.example/share/c#in-the-clear');
    const [org] = JSON.parse(localStorage.getItem('orvelle.organizations')!) as {
      orgVaultKeyB64: string;
    }[];
    expect(await opened(org!.orgVaultKeyB64, next!)).toBe('org-key');
    const [collection] = JSON.parse(localStorage.getItem('orvelle.collections')!) as {
      keyB64: string;
      keyVersion: number;
    }[];
    expect(await opened(collection!.keyB64, next!)).toBe('col-key');
    expect(collection!.keyVersion).toBe(2);
  });
});
