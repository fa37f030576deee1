// Share links to single items: the item is sealed under a fresh share key that travels only in
// the link's fragment; the service gets the ciphertext and the link's rules, never the key.
import { createShare, revokeShare } from '@/api';
import { getSettings } from '@/bridge';
import { importKeyB64, randomKeyB64, sealText } from '@/crypto';
import type { VaultItem } from '@/vault';
import { accountOf, appendRecord, removeRecord, type ShareLinkRecord } from './linkStore';

export interface ShareOptions {
  /** Sent exactly as typed; left out when empty. */
  pin?: string;
  /** Whole hours from now; no expiry when left out. */
  expiresInHours?: number;
  oneTime: boolean;
}

export const UNTITLED_ITEM = 'Untitled item';

export function itemNameOf(item: Pick<VaultItem, 'data'>): string {
  const name = item.data.name;
  return typeof name === 'string' && name !== '' ? name : UNTITLED_ITEM;
}

/** `{website}/share/{uuid}#key={share key as a URI component}`. */
export function shareLinkUrl(websiteUrl: string, uuid: string, shareKey: string): string {
  return `${websiteUrl.replace(/\/+$/, '')}/share/${uuid}#key=${encodeURIComponent(shareKey)}`;
}

function responseData(answer: unknown): Record<string, unknown> {
  const data = (answer as { data?: unknown } | null)?.data;
  return typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
}

/**
 * Seals the item under a new share key, registers the link with the service and remembers it on
 * this device for the signed-in account. Answers the record with the link in the clear.
 */
export async function createShareLink(
  token: string,
  email: string,
  encKey: CryptoKey,
  item: Pick<VaultItem, 'id' | 'type' | 'data'>,
  options: ShareOptions,
): Promise<ShareLinkRecord> {
  const shareKey = randomKeyB64();
  const key = await importKeyB64(shareKey);
  const sealed = await sealText(JSON.stringify({ type: item.type, data: item.data }), key);
  const body: Record<string, unknown> = {
    ciphertext: sealed.ciphertext,
    iv: sealed.iv,
    one_time: options.oneTime,
  };
  if (options.pin) body.pin = options.pin;
  if (options.expiresInHours !== undefined) {
    body.expires_at = new Date(Date.now() + options.expiresInHours * 3_600_000).toISOString();
  }
  const data = responseData(await createShare(token, item.id, body));
  const uuid = String(data.uuid ?? '');
  const record: ShareLinkRecord = {
    uuid,
    itemId: item.id,
    itemName: itemNameOf(item),
    viewUrl: '',
    expiresAt: typeof data.expires_at === 'string' ? data.expires_at : null,
    oneTime: data.one_time === true,
    hasPin: data.has_pin === true,
    createdAt: new Date().toISOString(),
    account: accountOf(email),
  };
  // From here on the link is live: a failure must not leave it live with no record to revoke.
  try {
    const { websiteUrl } = await getSettings();
    record.viewUrl = shareLinkUrl(websiteUrl, uuid, shareKey);
    await appendRecord(record, encKey);
    return record;
  } catch (failure) {
    throw await takeBackUnrecorded(token, record, failure);
  }
}

export const LINK_TAKEN_BACK =
  'Could not save the share link on this device, so it was revoked. Try again.';
export const LINK_LIVE_UNRECORDED =
  'The share link exists but could not be saved on this device, and revoking it failed. ' +
  'It is listed below until you leave this screen: revoke it there.';

/**
 * The service made the link but this device kept no record of it. `live` is the link when it
 * could not be revoked either: it exists, and only this screen still knows it.
 */
export class UnrecordedShareLinkError extends Error {
  readonly live: ShareLinkRecord | null;

  constructor(message: string, live: ShareLinkRecord | null, cause: unknown) {
    super(message, { cause });
    this.name = 'UnrecordedShareLinkError';
    this.live = live;
  }
}

async function takeBackUnrecorded(
  token: string,
  record: ShareLinkRecord,
  cause: unknown,
): Promise<UnrecordedShareLinkError> {
  try {
    await revokeShare(token, record.uuid);
    return new UnrecordedShareLinkError(LINK_TAKEN_BACK, null, cause);
  } catch {
    return new UnrecordedShareLinkError(LINK_LIVE_UNRECORDED, record, cause);
  }
}

/**
 * Revokes the link at the service, then forgets it here; a failed revoke keeps the record. Once
 * the service took the revoke the link is dead whatever this device manages: a record that cannot
 * be forgotten stays listed, and revoking it again later is harmless.
 */
export async function revokeShareLink(token: string, uuid: string): Promise<void> {
  await revokeShare(token, uuid);
  try {
    removeRecord(uuid);
  } catch {
    // Reported as revoked all the same: that is what happened to the link.
  }
}
