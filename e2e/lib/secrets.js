// Every secret the stories type, gathered so the zero-knowledge check can look for each of them
// in everything the service and the program left on disk.
import { pbkdf2Sync } from 'node:crypto';

export const typedSecrets = new Map(); // text (or raw bytes) → what it is
export const typedNames = new Map(); // item names and websites: allowed only in the service's records
// Names the device keeps in the clear in its own lists (shared items, organizations).
export const keptOnDevice = new Set();
export const accounts = []; // e-mail addresses of the accounts made
// Secrets the program hands to the service by design (the authentication key, a link's PIN):
// allowed in the captured requests, never in what the service keeps or logs.
export const sentToService = new Set();

/** Remembers a secret; `sent` marks one that may cross the wire to the service. */
export function secret(text, what, { sent = false } = {}) {
  typedSecrets.set(text, what);
  if (sent) sentToService.add(text);
  return text;
}

/**
 * Remembers a random key given as base64 text in every form it could leak in: the bytes
 * themselves, base64, base64url without padding, percent-encoded base64 (as in a link) and hex.
 */
export function randomKey(base64, what) {
  const bytes = Buffer.from(base64, 'base64');
  typedSecrets.set(bytes, `${what} (bytes)`);
  secret(base64, what);
  secret(bytes.toString('base64url'), `${what} (base64url)`);
  secret(encodeURIComponent(base64), `${what} (percent-encoded)`);
  secret(bytes.toString('hex'), `${what} (hex)`);
  return base64;
}

/** Remembers a name; `keptOnDevice` marks one the program's own lists hold in the clear. */
export function itemName(text, what = 'item name', { keptOnDevice: kept = false } = {}) {
  typedNames.set(text, what);
  if (kept) keptOnDevice.add(text);
  return text;
}

/**
 * Remembers the two keys the program derives from a master password with the account's current
 * salt and count (the authentication key is what it sends as `auth_key_hash`); resolves to both
 * as base64 text, `{ encKey, authKey }`.
 */
export async function derivedKeys(harness, email, password) {
  const { salt, kdf_iterations: iterations } = await harness.kdfParams(email);
  const bits = pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(salt, 'utf8'), iterations ?? 600000, 64, 'sha256');
  const authKey = secret(bits.subarray(32).toString('base64'), `auth_key_hash of ${email}`, { sent: true });
  const encKey = randomKey(bits.subarray(0, 32).toString('base64'), `encryption key of ${email}`);
  secret(bits.subarray(32).toString('hex'), `auth_key_hash of ${email} (hex)`);
  return { encKey, authKey };
}

/**
 * Creates an account through the harness and remembers its master password and derived keys;
 * resolves to `{ email, password, encKey, authKey }`.
 */
export async function account(harness, email, password, options) {
  secret(password, `master password of ${email}`);
  accounts.push(email);
  await harness.createAccount(email, password, options);
  return { email, password, ...(await derivedKeys(harness, email, password)) };
}
