// The account's preferences as the service keeps them, and the rules of the threshold field.

export type BooleanPreference =
  | 'security_check_compromised_websites'
  | 'security_check_vulnerable_passwords'
  | 'security_check_2fa'
  | 'security_check_passkeys'
  | 'general_markdown_notes'
  | 'notifications_otp_clipboard_copied'
  | 'privacy_usage_data_opt_in'
  | 'advanced_debug_tools';

export const THRESHOLD_FIELD = 'general_file_download_threshold_mb';
export type PreferenceField = BooleanPreference | typeof THRESHOLD_FIELD;

export type Preferences = Record<BooleanPreference, boolean> & {
  /** Null when the service did not say: the card shows no number rather than a guess. */
  [THRESHOLD_FIELD]: number | null;
};

export interface PreferenceGroup {
  caption: string;
  fields: readonly { field: BooleanPreference; label: string }[];
}

export const PREFERENCE_GROUPS: readonly PreferenceGroup[] = [
  {
    caption: 'Security checks',
    fields: [
      { field: 'security_check_compromised_websites', label: 'Compromised websites' },
      { field: 'security_check_vulnerable_passwords', label: 'Vulnerable passwords' },
      { field: 'security_check_2fa', label: 'Two-factor authentication' },
      { field: 'security_check_passkeys', label: 'Passkeys' },
    ],
  },
  {
    caption: 'Notes & notifications',
    fields: [
      { field: 'general_markdown_notes', label: 'Markdown formatting in notes' },
      {
        field: 'notifications_otp_clipboard_copied',
        label: 'Notify when a one-time code is copied',
      },
    ],
  },
  {
    caption: 'Privacy & advanced',
    fields: [
      { field: 'privacy_usage_data_opt_in', label: 'Share anonymous usage data' },
      { field: 'advanced_debug_tools', label: 'Debug tools' },
    ],
  },
];

export const THRESHOLD_MAX_MB = 1_000_000;

/**
 * Reads the service's `data`; a switch missing or of the wrong kind counts as off, a threshold
 * missing or not a whole number of megabytes as unknown.
 */
export function readPreferences(value: unknown): Preferences {
  const data =
    typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const prefs = {} as Preferences;
  for (const group of PREFERENCE_GROUPS) {
    for (const { field } of group.fields) prefs[field] = data[field] === true;
  }
  const threshold = data[THRESHOLD_FIELD];
  prefs[THRESHOLD_FIELD] =
    typeof threshold === 'number' && Number.isInteger(threshold) && threshold >= 1
      ? threshold
      : null;
  return prefs;
}

/**
 * The threshold typed into the field, or null when it is not a whole number of megabytes from
 * 1 to 1,000,000 written in decimal digits ("0.4", "0x10", "1e12" and blank are all refused).
 */
export function parseThreshold(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]{1,7}$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && value <= THRESHOLD_MAX_MB ? value : null;
}

/** The threshold as its field shows it: empty while unknown. */
export function thresholdText(value: number | null): string {
  return value === null ? '' : String(value);
}
