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
  const { websiteUrl } = await getSettings();
  const record: ShareLinkRecord = {
    uuid,
    itemId: item.id,
    itemName: itemNameOf(item),
    viewUrl: shareLinkUrl(websiteUrl, uuid, shareKey),
    expiresAt: typeof data.expires_at === 'string' ? data.expires_at : null,
    oneTime: data.one_time === true,
    hasPin: data.has_pin === true,
    createdAt: new Date().toISOString(),
    account: accountOf(email),
  };
  await appendRecord(record, encKey);
  return record;
}

/** Revokes the link at the service, then forgets it here; a failure keeps the record. */
export async function revokeShareLink(token: string, uuid: string): Promise<void> {
  await revokeShare(token, uuid);
  removeRecord(uuid);
}
