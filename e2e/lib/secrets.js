// Every secret the stories type, gathered so the zero-knowledge check can look for each of them
// in everything the service and the program left on disk.
import { pbkdf2Sync } from 'node:crypto';

export const typedSecrets = new Map(); // text → what it is
export const typedNames = new Map(); // item names and websites: allowed only in the service's records
export const accounts = []; // e-mail addresses of the accounts made

export function secret(text, what) {
  typedSecrets.set(text, what);
  return text;
}

export function itemName(text, what = 'item name') {
  typedNames.set(text, what);
  return text;
}

/**
 * Creates an account through the harness and remembers its master password and the two keys the
 * program derives from it (the authentication key is what it sends as `auth_key_hash`).
 */
export async function account(harness, email, password, options) {
  secret(password, `master password of ${email}`);
  accounts.push(email);
  const { salt, kdf_iterations: iterations } = await harness.createAccount(email, password, options);
  const bits = pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(salt, 'utf8'), iterations ?? 600000, 64, 'sha256');
  secret(bits.subarray(32).toString('base64'), `auth_key_hash of ${email}`);
  secret(bits.subarray(0, 32).toString('base64'), `encryption key of ${email}`);
  secret(bits.subarray(32).toString('hex'), `auth_key_hash of ${email} (hex)`);
  return { email, password };
}
