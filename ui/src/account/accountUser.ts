// The user record as the Settings screen reads it: the key layer's fields plus travel mode and
// whether a recovery key is set up.
import { me } from '@/api';
import { readUserRecord, type UserRecord } from '@/keys';

export interface AccountUser extends UserRecord {
  travel_mode_enabled: boolean;
  has_recovery_key: boolean;
}

export async function loadAccountUser(token: string): Promise<AccountUser> {
  const raw = await me(token);
  const record = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  return {
    ...readUserRecord(raw),
    travel_mode_enabled: record.travel_mode_enabled === true,
    has_recovery_key: record.has_recovery_key === true,
  };
}
