// The 23 item types, their fields and presentation attributes. The order of ITEM_TYPES is the
// order in which every screen lists types: the primary group first, then the more group.

export type ItemTypeKey =
  | 'login'
  | 'note'
  | 'card'
  | 'identity'
  | 'password'
  | 'document'
  | 'totp'
  | 'email'
  | 'api_credentials'
  | 'bank_account'
  | 'crypto_wallet'
  | 'database'
  | 'driver_license'
  | 'medical_record'
  | 'membership'
  | 'outdoor_license'
  | 'passport'
  | 'rewards'
  | 'ssh_key'
  | 'server'
  | 'ssn'
  | 'software_license'
  | 'wireless_router';

export type FieldKind = 'text' | 'password' | 'textarea';

export interface FieldDefinition {
  key: string;
  label: string;
  kind: FieldKind;
  required?: boolean;
}

/** Which drawing of the icon set stands for a type. */
export type TypeIconName =
  | 'key'
  | 'note'
  | 'card'
  | 'identity'
  | 'padlock'
  | 'document'
  | 'clock'
  | 'envelope'
  | 'code'
  | 'bank'
  | 'wallet'
  | 'database'
  | 'car'
  | 'pulse'
  | 'people'
  | 'tree'
  | 'globe'
  | 'gift'
  | 'terminal'
  | 'server'
  | 'fingerprint'
  | 'shield'
  | 'wifi';

export interface ItemTypeInfo {
  key: ItemTypeKey;
  label: string;
  group: 'primary' | 'more';
  icon: TypeIconName;
  /** A colour token of the theme or of the type palette below. */
  colorToken: string;
  fields: FieldDefinition[];
}

/** Colours of the type-only tokens; theme tokens resolve through the style sheet. */
export const TYPE_TOKEN_COLORS: Record<string, string> = {
  'type-cyan': '#22d3ee',
  'type-rose': '#fb7185',
  'type-gray': '#9ca3af',
  'type-indigo': '#818cf8',
  'type-green': '#4ade80',
  'type-gold': '#e8b94a',
  'type-blue': '#60a5fa',
  'type-red': '#f87171',
  'type-brown': '#c89b6b',
  // Theme tokens, kept here so tiles can mix them without reading the style sheet.
  teal: '#4fd8c9',
  navy: '#f3f5f9',
  warning: '#fbbf24',
  totp: '#a78bfa',
};

const NAME: FieldDefinition = { key: 'name', label: 'Name', kind: 'text', required: true };
const NOTES: FieldDefinition = { key: 'notes', label: 'Notes', kind: 'textarea' };

const text = (key: string, label: string): FieldDefinition => ({ key, label, kind: 'text' });
const secret = (key: string, label: string): FieldDefinition => ({ key, label, kind: 'password' });

function type(
  key: ItemTypeKey,
  label: string,
  group: 'primary' | 'more',
  icon: TypeIconName,
  colorToken: string,
  fields: FieldDefinition[],
): ItemTypeInfo {
  return { key, label, group, icon, colorToken, fields: [NAME, ...fields] };
}

export const ITEM_TYPES: readonly ItemTypeInfo[] = [
  type('login', 'Login', 'primary', 'key', 'teal', [
    text('username', 'Username'),
    secret('password', 'Password'),
    text('domain', 'Website'),
    secret('totpSecret', 'TOTP secret'),
    NOTES,
  ]),
  type('note', 'Secure Note', 'primary', 'note', 'navy', [NOTES]),
  type('card', 'Credit Card', 'primary', 'card', 'warning', [
    text('cardholderName', 'Cardholder name'),
    secret('cardNumber', 'Card number'),
    text('expiry', 'Expiry (MM/YY)'),
    secret('cvv', 'CVV'),
    NOTES,
  ]),
  type('identity', 'Identity', 'primary', 'identity', 'type-rose', [
    text('fullName', 'Full name'),
    text('email', 'Email address'),
    text('phone', 'Phone number'),
    text('dateOfBirth', 'Date of birth'),
    { key: 'address', label: 'Address', kind: 'textarea' },
    NOTES,
  ]),
  type('password', 'Password', 'primary', 'padlock', 'type-cyan', [
    secret('password', 'Password'),
    NOTES,
  ]),
  type('document', 'Document', 'primary', 'document', 'type-gray', [NOTES]),
  type('totp', 'TOTP', 'more', 'clock', 'totp', [
    { key: 'totpSecret', label: 'TOTP secret', kind: 'password', required: true },
    NOTES,
  ]),
  type('email', 'Email', 'more', 'envelope', 'type-blue', [
    text('email', 'Email address'),
    secret('password', 'Password'),
    text('provider', 'Provider'),
    NOTES,
  ]),
  type('api_credentials', 'API Credentials', 'more', 'code', 'type-indigo', [
    secret('apiKey', 'API key'),
    secret('apiSecret', 'API secret'),
    text('endpoint', 'Endpoint'),
    NOTES,
  ]),
  type('bank_account', 'Bank Account', 'more', 'bank', 'type-green', [
    text('bankName', 'Bank name'),
    text('accountHolder', 'Account holder'),
    secret('accountNumber', 'Account number'),
    secret('routingNumber', 'Routing number'),
    secret('iban', 'IBAN'),
    NOTES,
  ]),
  type('crypto_wallet', 'Crypto Wallet', 'more', 'wallet', 'type-gold', [
    text('walletAddress', 'Wallet address'),
    secret('privateKey', 'Private key'),
    secret('seedPhrase', 'Recovery / seed phrase'),
    NOTES,
  ]),
  type('database', 'Database', 'more', 'database', 'type-indigo', [
    text('host', 'Host'),
    text('port', 'Port'),
    text('username', 'Username'),
    secret('password', 'Password'),
    NOTES,
  ]),
  type('driver_license', "Driver's License", 'more', 'car', 'type-rose', [
    text('fullName', 'Full name'),
    text('licenseNumber', 'License number'),
    text('state', 'Issuing state/region'),
    text('expirationDate', 'Expiration date'),
    text('dateOfBirth', 'Date of birth'),
    NOTES,
  ]),
  type('medical_record', 'Medical Record', 'more', 'pulse', 'type-red', [
    text('provider', 'Provider'),
    NOTES,
  ]),
  type('membership', 'Membership', 'more', 'people', 'type-gold', [
    text('membershipId', 'Membership ID'),
    text('organization', 'Organization'),
    NOTES,
  ]),
  type('outdoor_license', 'Outdoor License', 'more', 'tree', 'type-brown', [
    text('licenseNumber', 'License number'),
    text('state', 'Issuing state/region'),
    text('expirationDate', 'Expiration date'),
    NOTES,
  ]),
  type('passport', 'Passport', 'more', 'globe', 'type-rose', [
    secret('passportNumber', 'Passport number'),
    text('fullName', 'Full name'),
    text('nationality', 'Nationality'),
    text('dateOfBirth', 'Date of birth'),
    text('expirationDate', 'Expiration date'),
    NOTES,
  ]),
  type('rewards', 'Rewards Program', 'more', 'gift', 'type-gold', [
    text('membershipId', 'Membership ID'),
    text('organization', 'Organization'),
    NOTES,
  ]),
  type('ssh_key', 'SSH Key', 'more', 'terminal', 'type-indigo', [
    secret('publicKey', 'Public key'),
    secret('privateKey', 'Private key'),
    secret('passphrase', 'Passphrase'),
    NOTES,
  ]),
  type('server', 'Server', 'more', 'server', 'type-indigo', [
    text('host', 'Host'),
    text('ipAddress', 'IP address'),
    text('username', 'Username'),
    secret('password', 'Password'),
    NOTES,
  ]),
  type('ssn', 'Social Security Number', 'more', 'fingerprint', 'type-rose', [
    secret('ssn', 'Social Security Number'),
    NOTES,
  ]),
  type('software_license', 'Software License', 'more', 'shield', 'type-gold', [
    secret('licenseKey', 'License key'),
    text('licensedTo', 'Licensed to'),
    NOTES,
  ]),
  type('wireless_router', 'Wireless Router', 'more', 'wifi', 'type-blue', [
    text('ssid', 'Network name (SSID)'),
    secret('password', 'Password'),
    text('ipAddress', 'IP address'),
    NOTES,
  ]),
];

const BY_KEY = new Map<string, ItemTypeInfo>(ITEM_TYPES.map((t) => [t.key, t]));

export function isItemTypeKey(value: string): value is ItemTypeKey {
  return BY_KEY.has(value);
}

/**
 * The type's table entry. A record of a type this client does not know is shown as a secure
 * note with its raw type key as label, so it stays visible and its payload is never lost.
 */
export function itemTypeInfo(key: string): ItemTypeInfo {
  const known = BY_KEY.get(key);
  if (known) return known;
  const note = BY_KEY.get('note')!;
  return { ...note, key: key as ItemTypeKey, label: key };
}

export function typeColor(key: string): string {
  const token = itemTypeInfo(key).colorToken;
  return TYPE_TOKEN_COLORS[token] ?? TYPE_TOKEN_COLORS.navy!;
}

/** Payload keys that give a list row its second line, first non-empty wins. */
export const SUBTITLE_KEYS = [
  'username',
  'domain',
  'email',
  'fullName',
  'cardholderName',
  'organization',
  'bankName',
  'host',
  'walletAddress',
  'membershipId',
  'licenseNumber',
  'ssid',
] as const;
