// The key layer shared by sharing, teams, emergency access and account: the user's key pair and
// public-key lookup.
export { ensureKeyPair, PRIVATE_KEY_UNREADABLE } from './keyPair';
export {
  lookupPublicKey,
  lookupOwnPublicKey,
  publicKeyMatches,
  OWN_PUBLIC_KEY_MISMATCH,
  type PublicKeyLookup,
} from './publicKeys';
export { loadUserRecord, readUserRecord, type UserRecord } from './userRecord';
