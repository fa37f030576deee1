// Time-based one-time codes: HMAC-SHA-1 with the dynamic truncation of HOTP.
import { buffer } from './bytes';
import { decodeBase32 } from './encoding';

export interface TotpOptions {
  digits?: number;
  periodSeconds?: number;
  /** Defaults to now. */
  atUnixSeconds?: number;
}

export async function totpCode(secret: string, options: TotpOptions = {}): Promise<string> {
  const { digits = 6, periodSeconds = 30 } = options;
  const key = decodeBase32(secret);
  if (key.length === 0) {
    throw new Error('The one-time code secret contains no valid base32 characters.');
  }
  const now = options.atUnixSeconds ?? Date.now() / 1000;
  const counter = Math.floor(Math.floor(now) / periodSeconds);

  const message = new DataView(new ArrayBuffer(8));
  message.setUint32(0, Math.floor(counter / 2 ** 32));
  message.setUint32(4, counter % 2 ** 32);

  const hmacKey = await crypto.subtle.importKey(
    'raw',
    buffer(key),
    { name: 'HMAC', hash: 'SHA-1' },
    false,
    ['sign'],
  );
  const h = new Uint8Array(await crypto.subtle.sign('HMAC', hmacKey, message));
  const o = h[h.length - 1]! & 0x0f;
  const value = (h[o]! & 0x7f) * 2 ** 24 + h[o + 1]! * 2 ** 16 + h[o + 2]! * 2 ** 8 + h[o + 3]!;
  return String(value % 10 ** digits).padStart(digits, '0');
}
