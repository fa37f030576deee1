/* global process, Buffer, console, fetch, crypto, TextEncoder */
// Signs in to the vault service and writes the session for the preview page (test data only)
// into PREVIEW_PUBLIC (default /tmp/orvelle-preview), outside the repository.
//   node bench/preview/sign-in.mjs http://127.0.0.1:PORT/api EMAIL PASSWORD
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [apiUrl, email, password] = process.argv.slice(2);
const post = async (path, body) => {
  const response = await fetch(`${apiUrl}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json();
};
const { salt, kdf_iterations: kdfIterations } = await post('/auth/kdf-params', { email });
const material = await crypto.subtle.importKey(
  'raw',
  new TextEncoder().encode(password),
  'PBKDF2',
  false,
  ['deriveBits'],
);
const bits = new Uint8Array(
  await crypto.subtle.deriveBits(
    {
      name: 'PBKDF2',
      hash: 'SHA-256',
      salt: new TextEncoder().encode(salt),
      iterations: kdfIterations,
    },
    material,
    512,
  ),
);
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const { token } = await post('/auth/login', { email, auth_key_hash: b64(bits.slice(32)) });
const dir = process.env.PREVIEW_PUBLIC ?? '/tmp/orvelle-preview';
mkdirSync(dir, { recursive: true });
writeFileSync(
  join(dir, 'preview-session.json'),
  JSON.stringify({ token, email, salt, kdfIterations, encKeyB64: b64(bits.slice(0, 32)) }),
);
console.log('session written');
