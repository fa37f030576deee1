// Emergency access: the owner hands a contact the encryption key, RSA-wrapped under the contact's
// public key; once the service approves a request, the contact opens the owner's items with it.
import {
  getEmergencyAccess,
  grantEmergencyAccess,
  listEmergencyAccess,
  listEmergencyAccessItems,
  requestEmergencyAccess,
  revokeEmergencyAccess,
  type PathId,
} from '@/api';
import { importPublicKeyB64, openText, rsaDecrypt, rsaEncryptB64 } from '@/crypto';
import { ensureKeyPair, loadUserRecord, lookupPublicKey } from '@/keys';
import { formatDateTime, parseDate } from '@/kit';
import type { ItemPayload, VaultItem } from '@/vault';

export interface EmergencyGrant {
  id: PathId;
  status: string;
  waitHours: number;
  availableAt: string | null;
  granteeEmail: string;
  ownerEmail: string;
}

export interface EmergencyGrants {
  granted: EmergencyGrant[];
  grantedToMe: EmergencyGrant[];
}

export const WAIT_PERIODS = [
  { label: '24 hours', hours: 24 },
  { label: '3 days', hours: 72 },
  { label: '7 days', hours: 168 },
  { label: '14 days', hours: 336 },
] as const;
export const DEFAULT_WAIT_HOURS = 72;

export const VAULT_KEY_MISMATCH =
  "This vault can't be opened with the key you were given. Ask the owner to add you again.";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function readGrant(value: unknown): EmergencyGrant | null {
  if (!isObject(value)) return null;
  const { id } = value;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  return {
    id,
    status: text(value.status),
    waitHours: typeof value.wait_hours === 'number' ? value.wait_hours : 0,
    availableAt: typeof value.available_at === 'string' ? value.available_at : null,
    granteeEmail: text(value.grantee_email),
    ownerEmail: text(value.owner_email),
  };
}

function readGrants(value: unknown): EmergencyGrant[] {
  if (!Array.isArray(value)) return [];
  return value.map(readGrant).filter((grant): grant is EmergencyGrant => grant !== null);
}

export async function loadEmergencyGrants(token: string): Promise<EmergencyGrants> {
  const answer = await listEmergencyAccess(token);
  const body = isObject(answer) ? answer : {};
  return { granted: readGrants(body.granted), grantedToMe: readGrants(body.granted_to_me) };
}

/** The line shown under a grant. */
export function grantStatusText(grant: Pick<EmergencyGrant, 'status' | 'availableAt'>): string {
  switch (grant.status) {
    case 'active':
      return 'Active';
    case 'requested': {
      const when = parseDate(grant.availableAt);
      return `Waiting until ${when ? formatDateTime(when) : '…'}`;
    }
    case 'approved':
      return 'Approved — ready to view';
    case 'denied':
      return 'Denied';
    default:
      return grant.status;
  }
}

/**
 * Names a contact: looks up their public key (failing, before anything is sent, when they have
 * none) and sends the encryption key's 32 raw bytes RSA-wrapped under it.
 */
export async function addEmergencyContact(
  token: string,
  email: string,
  encKey: CryptoKey,
  waitHours: number,
): Promise<void> {
  const address = email.trim();
  const found = await lookupPublicKey(token, address);
  const publicKey = await importPublicKeyB64(found.public_key);
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', encKey));
  const wrapped = await rsaEncryptB64(raw, publicKey);
  raw.fill(0);
  await grantEmergencyAccess(token, {
    contact_email: address,
    wrapped_vault_key: wrapped,
    wait_hours: waitHours,
  });
}

/**
 * After a master password change every grant holds the old key, which opens nothing any more:
 * each contact is named again with the new key and the same wait (any request they made starts
 * over). Answers the addresses that could not be named again, for the user to add by hand,
 * or null when the list of contacts could not be read.
 */
export async function regrantEmergencyContacts(
  token: string,
  encKey: CryptoKey,
): Promise<string[] | null> {
  let granted: EmergencyGrant[];
  try {
    granted = (await loadEmergencyGrants(token)).granted;
  } catch {
    return null;
  }
  const missed: string[] = [];
  for (const grant of granted) {
    try {
      // The service keeps one grant per contact: the old one goes first.
      await revokeEmergencyAccess(token, grant.id);
      await addEmergencyContact(token, grant.granteeEmail, encKey, grant.waitHours);
    } catch {
      missed.push(grant.granteeEmail);
    }
  }
  return missed;
}

export async function removeEmergencyContact(token: string, grantId: PathId): Promise<void> {
  await revokeEmergencyAccess(token, grantId);
}

export async function requestAccess(token: string, grantId: PathId): Promise<void> {
  await requestEmergencyAccess(token, grantId);
}

async function openItem(record: unknown, key: CryptoKey): Promise<VaultItem | null> {
  if (!isObject(record)) return null;
  const { id, type, ciphertext, iv } = record;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  if (typeof type !== 'string' || typeof ciphertext !== 'string' || typeof iv !== 'string')
    return null;
  try {
    const data: unknown = JSON.parse(await openText(ciphertext, iv, key));
    if (!isObject(data)) return null;
    return {
      id,
      type,
      data: data as ItemPayload,
      updatedAt: null,
      archivedAt: null,
      deletedAt: null,
      // Read-only here: nothing is written against it.
      revision: typeof record.revision === 'number' ? record.revision : null,
      vaultIds: [],
      collections: [],
    };
  } catch {
    return null;
  }
}

/**
 * The owner's items, opened with the key the grant carries, in the service's order. Items that
 * don't open are left out; when there are items and none opens, the key itself is wrong (the
 * owner's encryption key changed since the contact was added), which is said rather than shown
 * as an empty vault.
 */
export async function openEmergencyVault(
  token: string,
  grantId: PathId,
  encKey: CryptoKey,
): Promise<VaultItem[]> {
  const privateKey = await ensureKeyPair(token, await loadUserRecord(token), encKey);
  const grant = await getEmergencyAccess(token, grantId);
  const wrapped = isObject(grant) && isObject(grant.data) ? text(grant.data.wrapped_vault_key) : '';
  let vaultKey: CryptoKey;
  try {
    const raw = new Uint8Array(await rsaDecrypt(wrapped, privateKey));
    vaultKey = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['decrypt']);
    raw.fill(0);
  } catch (cause) {
    throw new Error(VAULT_KEY_MISMATCH, { cause });
  }
  const answer = await listEmergencyAccessItems(token, grantId);
  const records = isObject(answer) && Array.isArray(answer.data) ? answer.data : [];
  const opened = await Promise.all(records.map((record) => openItem(record, vaultKey)));
  const items = opened.filter((item): item is VaultItem => item !== null);
  if (records.length > 0 && items.length === 0) throw new Error(VAULT_KEY_MISMATCH);
  return items;
}
