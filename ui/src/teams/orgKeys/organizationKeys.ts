// Organization keys: making one with a new or claimed organization, opening the own sealed copy
// on another device, handing it to an invited member through an invite link, and taking it from
// such a link. Screens call these and do no cryptography of their own.
import {
  addOrganizationMember,
  claimOrganization as claimOrganizationCall,
  createOrganization as createOrganizationCall,
  listOrganizationMembers,
} from '@/api';
import { importKeyB64, openText, randomKeyB64, rsaWrapKey, sealText } from '@/crypto';
import { ensureKeyPair, lookupOwnPublicKey, type UserRecord } from '@/keys';
import { rememberCollectionKey } from '../collections/keyCache';
import { buildInviteLink, withoutFragment } from './inviteLinks';
import {
  cachedOrganizationKey,
  rememberOrganization,
  type OrganizationCacheEntry,
} from './organizationCache';
import {
  dataOf,
  organizationId,
  readMembers,
  sameUser,
  type MemberRecord,
  type UserId,
} from './records';

export const NOT_ADDED_YET = "You haven't been added to this organization yet.";
export const INVITE_KEY_DOES_NOT_OPEN =
  "This invite link doesn't unlock the organization. Ask for a new invite link.";

/** A collection created together with its organization starts at the first key version. */
const FIRST_KEY_VERSION = 1;

/** The compact JSON text of a sealed value, as member records and the caches carry it. */
async function sealedJson(text: string, key: CryptoKey): Promise<string> {
  const sealed = await sealText(text, key);
  return JSON.stringify({ ciphertext: sealed.ciphertext, iv: sealed.iv });
}

async function openSealedJson(json: string, key: CryptoKey): Promise<string> {
  const parsed = JSON.parse(json) as { ciphertext?: unknown; iv?: unknown };
  if (typeof parsed.ciphertext !== 'string' || typeof parsed.iv !== 'string') {
    throw new Error('The sealed organization key is malformed.');
  }
  return openText(parsed.ciphertext, parsed.iv, key);
}

/**
 * The organization key: from this device's cache, else from the own member record when it was
 * sealed under this encryption key (the creator's or claimer's). None when neither works.
 */
export async function getOrganizationKey(
  token: string,
  encKey: CryptoKey,
  orgId: string,
  orgName: string,
  myUserId: UserId,
): Promise<string | null> {
  const cached = await cachedOrganizationKey(orgId, encKey);
  if (cached) return cached;
  const members = readMembers(await listOrganizationMembers(token, orgId));
  const mine = members.find((m) => sameUser(m.id, myUserId));
  if (!mine) return null;
  let key: string;
  try {
    key = await openSealedJson(mine.wrappedVaultKey, encKey);
  } catch {
    return null;
  }
  await rememberOrganization(
    { orgId, name: orgName, role: mine.role, orgVaultKeyB64: key },
    encKey,
  );
  return key;
}

interface OrganizationKeys {
  orgKey: string;
  defaultCollectionKey: string;
  body: { wrapped_vault_key: string; default_collection_wrapped_key: string };
}

/** The keys of a new or claimed organization, wrapped for the service. */
async function prepareOrganizationKeys(
  token: string,
  encKey: CryptoKey,
  me: UserRecord,
): Promise<OrganizationKeys> {
  const orgKey = randomKeyB64();
  const wrappedVaultKey = await sealedJson(orgKey, encKey);
  const privateKey = await ensureKeyPair(token, me, encKey);
  const publicKey = await lookupOwnPublicKey(token, me.email, privateKey);
  const defaultCollectionKey = randomKeyB64();
  return {
    orgKey,
    defaultCollectionKey,
    body: {
      wrapped_vault_key: wrappedVaultKey,
      default_collection_wrapped_key: await rsaWrapKey(defaultCollectionKey, publicKey),
    },
  };
}

async function rememberNewOrganization(
  answer: unknown,
  keys: OrganizationKeys,
  encKey: CryptoKey,
): Promise<OrganizationCacheEntry> {
  const data = dataOf(answer);
  const orgId = organizationId(data.id);
  if (data.default_collection_id !== undefined && data.default_collection_id !== null) {
    const keyVersion =
      typeof data.default_collection_key_version === 'number'
        ? data.default_collection_key_version
        : FIRST_KEY_VERSION;
    await rememberCollectionKey(
      Number(data.default_collection_id),
      orgId,
      { keyB64: keys.defaultCollectionKey, keyVersion },
      encKey,
    );
  }
  const name = typeof data.name === 'string' ? data.name : '';
  return rememberOrganization({ orgId, name, role: 'owner', orgVaultKeyB64: keys.orgKey }, encKey);
}

/** Creates an organization with the user as owner; its keys are made here. */
export async function createOrganization(
  token: string,
  name: string,
  encKey: CryptoKey,
  me: UserRecord,
): Promise<OrganizationCacheEntry> {
  const keys = await prepareOrganizationKeys(token, encKey, me);
  const answer = await createOrganizationCall(token, { name, ...keys.body });
  return rememberNewOrganization(answer, keys, encKey);
}

/** Finishes setting up an organization made for the user elsewhere: its keys are made here. */
export async function claimOrganization(
  token: string,
  orgId: string,
  encKey: CryptoKey,
  me: UserRecord,
): Promise<OrganizationCacheEntry> {
  const keys = await prepareOrganizationKeys(token, encKey, me);
  const answer = await claimOrganizationCall(token, orgId, keys.body);
  return rememberNewOrganization(answer, keys, encKey);
}

/**
 * Adds a member with the organization key sealed under a fresh invite key, and returns the
 * invite link that carries that key. The service keeps the link without its fragment: the key
 * would open the sealed copy it stores.
 */
export async function inviteMember(
  token: string,
  orgId: string,
  orgName: string,
  orgKey: string,
  email: string,
  role: string,
): Promise<string> {
  const inviteKey = randomKeyB64();
  const wrappedVaultKey = await sealedJson(orgKey, await importKeyB64(inviteKey));
  const link = buildInviteLink(orgId, orgName, inviteKey);
  await addOrganizationMember(token, orgId, {
    email,
    role,
    wrapped_vault_key: wrappedVaultKey,
    invite_url: withoutFragment(link),
  });
  return link;
}

/**
 * Opens the organization key of an invite link with its invite key and keeps it on this
 * device. Nothing is sent: the service only answers the member list.
 */
export async function acceptInvitation(
  token: string,
  encKey: CryptoKey,
  orgId: string,
  orgName: string,
  inviteKeyB64: string,
  myUserId: UserId,
): Promise<{ entry: OrganizationCacheEntry; members: MemberRecord[] }> {
  const members = readMembers(await listOrganizationMembers(token, orgId));
  const mine = members.find((m) => sameUser(m.id, myUserId));
  if (!mine) throw new Error(NOT_ADDED_YET);
  let orgKey: string;
  try {
    orgKey = await openSealedJson(mine.wrappedVaultKey, await importKeyB64(inviteKeyB64));
  } catch (cause) {
    throw new Error(INVITE_KEY_DOES_NOT_OPEN, { cause });
  }
  const entry = await rememberOrganization(
    { orgId, name: orgName, role: mine.role, orgVaultKeyB64: orgKey },
    encKey,
  );
  return { entry, members };
}
