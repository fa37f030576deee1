// Values the device keeps in local storage sealed under the encryption key (share links, key
// caches) are stored as the compact JSON of `ciphertext` and `iv`; older entries may still hold
// the value in the clear, so anything else reads as "not sealed".
import { sealText, type SealedText } from './seal';

/** The stored text sealed under `key`, as `{"ciphertext":…,"iv":…}`. */
export async function sealToJson(text: string, key: CryptoKey): Promise<string> {
  const sealed = await sealText(text, key);
  return JSON.stringify({ ciphertext: sealed.ciphertext, iv: sealed.iv });
}

/** The sealed parts of a stored value, or null when it is not one (e.g. an older clear value). */
export function parseSealedJson(value: unknown): SealedText | null {
  if (typeof value !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(value);
    if (typeof parsed !== 'object' || parsed === null) return null;
    const { ciphertext, iv } = parsed as Record<string, unknown>;
    return typeof ciphertext === 'string' && typeof iv === 'string' ? { ciphertext, iv } : null;
  } catch {
    return null;
  }
}
