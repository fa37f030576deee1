// Reading the referral and invitation answers.

export const DEFAULT_REQUIRED_REFERRALS = 3;

export interface ReferredUser {
  email: string;
  joinedAt: string;
  isActivePaid: boolean;
}

export interface ReferralInfo {
  code: string;
  link: string;
  hasReward: boolean;
  active: number;
  required: number;
  referredUsers: ReferredUser[];
}

export interface Invitation {
  id: string;
  email: string;
  expiresAt: string;
  status: string;
}

function object(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function readReferralInfo(answer: unknown): ReferralInfo {
  const data = object(object(answer).data);
  return {
    code: text(data.referral_code),
    link: text(data.referral_link),
    hasReward: data.has_referral_reward === true,
    active: count(data.active_paid_referrals) ?? 0,
    required: count(data.required_active_paid_referrals) ?? DEFAULT_REQUIRED_REFERRALS,
    referredUsers: (Array.isArray(data.referred_users) ? data.referred_users : [])
      .map(object)
      .map((u) => ({
        email: text(u.email),
        joinedAt: text(u.joined_at),
        isActivePaid: u.is_active_paid === true,
      })),
  };
}

export function readInvitation(value: unknown): Invitation {
  const v = object(value);
  return {
    id: typeof v.id === 'number' ? String(v.id) : text(v.id),
    email: text(v.email),
    expiresAt: text(v.expires_at),
    status: text(v.status),
  };
}

export function readInvitations(answer: unknown): Invitation[] {
  const data = object(answer).data;
  return Array.isArray(data) ? data.map(readInvitation) : [];
}

/**
 * The filled share of the progress bar, 0 to 1. A required count below 1 (a service that
 * answers 0 or a negative number) counts as reached rather than dividing by it.
 */
export function referralProgress(active: number, required: number): number {
  if (!(required >= 1)) return 1;
  return Math.max(0, Math.min(active, required)) / required;
}
