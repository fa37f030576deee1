import { describe, expect, it } from 'vitest';
import { readReferralInfo, referralProgress } from './records';

describe('referral progress', () => {
  it.each([
    [0, 3, 0],
    [1, 4, 0.25],
    [5, 3, 1],
    // A required count below 1 counts as reached instead of dividing by it.
    [0, 0, 1],
    [2, -1, 1],
    [1, Number.NaN, 1],
    [-2, 3, 0],
  ])('%d active of %d required fills %d', (active, required, share) => {
    expect(referralProgress(active, required)).toBe(share);
  });

  it('needs 3 when the service names no required count', () => {
    expect(readReferralInfo({ data: { referral_code: 'ABC' } }).required).toBe(3);
    expect(readReferralInfo({ data: { required_active_paid_referrals: 5 } }).required).toBe(5);
  });
});
