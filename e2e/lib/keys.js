// The key layer as the tests see it, in the program's own forms: sealed values (AES-GCM,
// `ciphertext` and `iv` in base64) opened and made with a key given as base64 text, RSA-OAEP key
// pairs with the private key sealed under the account's encryption key, and the organization and
// collection keys the program keeps sealed in its local storage. The tests use it to set up what
// is not the point of a story and to learn each key, so the zero-knowledge check can look for it.
import { webcrypto } from 'node:crypto';

import { serviceCall, serviceLogin } from './service.js';

const { subtle } = webcrypto;
const RSA = { name: 'RSA-OAEP', hash: 'SHA-256' };
const b64 = (bytes) => Buffer.from(bytes).toString('base64');

function aesKey(keyB64, usage) {
  return subtle.importKey('raw', Buffer.from(keyB64, 'base64'), 'AES-GCM', false, [usage]);
}

/** Opens a sealed value with a key given as base64 text; resolves to the text it holds. */
export async function openSealed({ ciphertext, iv }, keyB64) {
  const plain = await subtle.decrypt(
    { name: 'AES-GCM', iv: Buffer.from(iv, 'base64') },
    await aesKey(keyB64, 'decrypt'),
    Buffer.from(ciphertext, 'base64'),
  );
  return Buffer.from(plain).toString('utf8');
}

/** Seals a text under a key given as base64 text, with a fresh 12-byte IV. */
export async function sealText(text, keyB64) {
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const ciphertext = await subtle.encrypt({ name: 'AES-GCM', iv }, await aesKey(keyB64, 'encrypt'), Buffer.from(text, 'utf8'));
  return { ciphertext: b64(ciphertext), iv: b64(iv) };
}

/**
 * Gives an account a key pair the way the program's first use of one does: a fresh RSA-OAEP pair,
 * the public key on file and the private key's PKCS #8 text sealed under the encryption key.
 * Resolves to the private key's PKCS #8 base64 text.
 */
export async function registerKeyPair(harness, user) {
  const pair = await subtle.generateKey({ ...RSA, modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]) }, true, [
    'encrypt',
    'decrypt',
  ]);
  const privateText = b64(await subtle.exportKey('pkcs8', pair.privateKey));
  const sealed = await sealText(privateText, user.encKey);
  await serviceCall(harness, 'POST', '/auth/keypair', {
    token: await serviceLogin(harness, user),
    body: {
      public_key: b64(await subtle.exportKey('spki', pair.publicKey)),
      wrapped_private_key: sealed.ciphertext,
      wrapped_private_key_iv: sealed.iv,
    },
  });
  return privateText;
}

/**
 * The account's private key as the service keeps it, opened with its encryption key: `text`
 * (PKCS #8, base64) and `key` (for `rsaUnwrap`).
 */
export async function privateKeyOf(harness, token, encKeyB64) {
  const me = await serviceCall(harness, 'GET', '/auth/me', { token });
  const text = await openSealed({ ciphertext: me.wrapped_private_key, iv: me.wrapped_private_key_iv }, encKeyB64);
  return { text, key: await subtle.importKey('pkcs8', Buffer.from(text, 'base64'), RSA, false, ['decrypt']) };
}

/** RSA-OAEP unwrap of a base64 wrap; resolves to the key's base64 text. */
export async function rsaUnwrap(privateKey, wrapB64) {
  return b64(await subtle.decrypt(RSA, privateKey, Buffer.from(wrapB64, 'base64')));
}

/**
 * The organization and collection keys the running program keeps in its local storage, opened
 * with the signed-in account's encryption key: `{ organizations, collections }`, each a Map from
 * the id to the key's base64 text. Entries that do not open (another account's) are left out.
 */
export async function keysKeptByProgram(app, encKeyB64) {
  await app.useMain();
  const [organizations, collections] = await app.driver.executeScript(
    `return ['orvelle.organizations', 'orvelle.collections'].map((name) => localStorage.getItem(name) || '[]');`,
  );
  const opened = async (entries, idField, keyField) => {
    const keys = new Map();
    for (const entry of JSON.parse(entries)) {
      try {
        keys.set(entry[idField], await openSealed(JSON.parse(entry[keyField]), encKeyB64));
      } catch {
        // sealed under another account's key
      }
    }
    return keys;
  };
  return {
    organizations: await opened(organizations, 'orgId', 'orgVaultKeyB64'),
    collections: await opened(collections, 'collectionId', 'keyB64'),
  };
}

/** The item keys of a collection's items (id → base64 text), opened with the collection key. */
export async function itemKeysOf(harness, token, collectionId, collectionKeyB64) {
  const { data } = await serviceCall(harness, 'GET', `/collections/${collectionId}/items`, { token });
  const keys = new Map();
  for (const item of data)
    keys.set(item.id, await openSealed({ ciphertext: item.wrapped_item_key, iv: item.wrapped_item_key_iv }, collectionKeyB64));
  return keys;
}
