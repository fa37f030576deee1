// Finishing a master password change that was cut short: after an unlock, records that do not
// open under the current key are tried with the old keys of the rescue record, re-sealed and
// uploaded. The record is deleted once a full pass leaves nothing to repair.
import { resealLocalRecords } from './localRecords';
import { openRescueRecord, removeRescueRecord, hasRescueRecord } from './rescue';
import {
  listPersonalRecords,
  openUnderAny,
  resealRecords,
  uploadResealed,
  type PersonalRecord,
  type UploadOptions,
} from './vaultRecords';

export interface RepairResult {
  /** Records re-sealed under the current key in this pass. */
  repaired: number;
  /** Records that still wait (their upload failed); the rescue record stays for them. */
  remaining: number;
}

/**
 * One repair pass for the signed-in account; null when the device holds no rescue record for it.
 * A record that the current key does not open (left by a change the service never took) is
 * deleted: nothing sealed under a key of this account can need it.
 */
export async function repairFromRescue(
  token: string,
  email: string,
  encKey: CryptoKey,
  options: Pick<UploadOptions, 'backoffMs'> = {},
): Promise<RepairResult | null> {
  if (!hasRescueRecord(email)) return null;
  const rescue = await openRescueRecord(email, encKey);
  if (!rescue) {
    removeRescueRecord(email);
    return null;
  }
  const localResealed = await resealLocalRecords(rescue.keys, encKey).then(
    () => true,
    () => false,
  );
  const records = await listPersonalRecords(token);
  const stale: PersonalRecord[] = [];
  await Promise.all(
    records.map(async (record) => {
      if ((await openUnderAny(record, [encKey])) === null) stale.push(record);
    }),
  );
  // Records no old key opens either were never this account's to repair.
  const { resealed } = await resealRecords(stale, rescue.keys, encKey);
  const failed = await uploadResealed(token, resealed, options);
  // The record also opens what this device keeps sealed: it stays until that is re-sealed too.
  if (failed.length === 0 && localResealed) removeRescueRecord(email);
  return { repaired: resealed.length - failed.length, remaining: failed.length };
}
