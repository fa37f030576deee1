// Base64 and base32 codecs. Decoding is deliberately lenient: characters outside the alphabet
// are skipped and leftover bits are dropped, so decoding never fails. Keys, IVs and ciphertexts
// pasted with line breaks or spaces still decode to the same bytes.

const BASE64_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const BASE32_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

const base64Values = valueTable(BASE64_ALPHABET);
const base32Values = valueTable(BASE32_ALPHABET);

// Value of each ASCII character, -1 outside the alphabet. A table rather than a map: every HTTP
// answer from the host arrives as base64, so large vault lists go through here.
function valueTable(alphabet: string): Int8Array {
  const table = new Int8Array(128).fill(-1);
  for (let i = 0; i < alphabet.length; i++) table[alphabet.charCodeAt(i)] = i;
  return table;
}

/** Standard base64 with padding. */
export function encodeBase64(bytes: Uint8Array): string {
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out +=
      BASE64_ALPHABET[(n >> 18) & 63]! +
      BASE64_ALPHABET[(n >> 12) & 63]! +
      BASE64_ALPHABET[(n >> 6) & 63]! +
      BASE64_ALPHABET[n & 63]!;
  }
  const rest = bytes.length - i;
  if (rest === 1) {
    const n = bytes[i]! << 16;
    out += BASE64_ALPHABET[(n >> 18) & 63]! + BASE64_ALPHABET[(n >> 12) & 63]! + '==';
  } else if (rest === 2) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8);
    out +=
      BASE64_ALPHABET[(n >> 18) & 63]! +
      BASE64_ALPHABET[(n >> 12) & 63]! +
      BASE64_ALPHABET[(n >> 6) & 63]! +
      '=';
  }
  return out;
}

/** Lenient base64: trailing "=" removed, unknown characters (white space, "-", "_") skipped. */
export function decodeBase64(text: string): Uint8Array {
  return decodeWithAlphabet(text.replace(/=+$/, ''), base64Values, 6);
}

/** Lenient base32: case-insensitive, trailing "=" and white space removed, unknown characters skipped. */
export function decodeBase32(text: string): Uint8Array {
  const cleaned = text.toUpperCase().replace(/=+$/, '').replace(/\s+/g, '');
  return decodeWithAlphabet(cleaned, base32Values, 5);
}

function decodeWithAlphabet(text: string, values: Int8Array, bitsPerChar: number) {
  const out = new Uint8Array(Math.floor((text.length * bitsPerChar) / 8));
  let length = 0;
  let buffer = 0;
  let bits = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const value = code < 128 ? values[code]! : -1;
    if (value < 0) continue;
    buffer = ((buffer << bitsPerChar) | value) & 0xffff;
    bits += bitsPerChar;
    if (bits >= 8) {
      bits -= 8;
      out[length++] = (buffer >> bits) & 0xff;
    }
  }
  return out.slice(0, length);
}
