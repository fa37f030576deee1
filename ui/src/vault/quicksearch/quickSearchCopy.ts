// What the quick-search window copies for each item type: the first non-empty field of the
// type's list. See docs/quick-search-copy.md.
import { totpCode } from '@/crypto';
import { fieldText, itemTypeInfo, type VaultItem } from '../items';

/** `code` stands for the current one-time code of the item's TOTP secret. */
export const QUICK_COPY_FIELDS: Record<string, readonly string[]> = {
  login: ['password', 'username'],
  password: ['password'],
  totp: ['code'],
  card: ['cardNumber'],
  note: ['notes'],
  document: ['notes'],
  identity: ['email', 'phone', 'fullName'],
  email: ['password', 'email'],
  api_credentials: ['apiKey', 'apiSecret'],
  bank_account: ['accountNumber', 'iban'],
  crypto_wallet: ['walletAddress'],
  database: ['password', 'username'],
  driver_license: ['licenseNumber'],
  medical_record: ['notes'],
  membership: ['membershipId'],
  outdoor_license: ['licenseNumber'],
  passport: ['passportNumber'],
  rewards: ['membershipId'],
  ssh_key: ['privateKey', 'publicKey'],
  server: ['password', 'username'],
  ssn: ['ssn'],
  software_license: ['licenseKey'],
  wireless_router: ['password'],
};

export interface QuickCopyValue {
  label: string;
  value: string;
}

/** The value the quick-search window copies for an item, or null when it has none. */
export async function quickCopyValue(
  item: VaultItem,
  nowSeconds?: number,
): Promise<QuickCopyValue | null> {
  const fields = QUICK_COPY_FIELDS[item.type] ?? ['notes'];
  for (const key of fields) {
    if (key === 'code') {
      const secret = fieldText(item.data, 'totpSecret');
      if (secret.trim() === '') continue;
      try {
        const options = nowSeconds === undefined ? {} : { atUnixSeconds: nowSeconds };
        return { label: 'Code', value: await totpCode(secret, options) };
      } catch {
        continue;
      }
    }
    const value = fieldText(item.data, key);
    if (value !== '') {
      const label = itemTypeInfo(item.type).fields.find((f) => f.key === key)?.label ?? key;
      return { label, value };
    }
  }
  return null;
}
