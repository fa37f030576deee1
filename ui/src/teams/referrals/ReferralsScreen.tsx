import { useEffect, useState, type FormEvent } from 'react';
import { apiErrorMessage, listInvitations, listReferrals, sendInvitation } from '@/api';
import { clipboardWriteText } from '@/bridge';
import {
  Button,
  Card,
  EnvelopeIcon,
  GiftIcon,
  StatusBadge,
  TextField,
  formatDay,
  parseDate,
  showToast,
  type BadgeTone,
} from '@/kit';
import { useRouteContext } from '@/shell';
import {
  DEFAULT_REQUIRED_REFERRALS,
  readInvitation,
  readInvitations,
  readReferralInfo,
  referralProgress,
  type Invitation,
  type ReferralInfo,
} from './records';
import '../teams.css';

type InfoState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; info: ReferralInfo };

/** The date of a date text; a text that does not parse is shown as it is. */
function day(value: string): string {
  const date = parseDate(value);
  return date ? formatDay(date) : value;
}

const STATUS_TONES: Record<string, BadgeTone> = {
  pending: 'neutral',
  accepted: 'accent',
  expired: 'danger',
};

function statusLabel(status: string): string {
  return status.charAt(0).toUpperCase() + status.slice(1);
}

/** Route `referrals`: the user's referral code and link, progress, and invitations by e-mail. */
export function ReferralsScreen() {
  const { session } = useRouteContext();
  const [info, setInfo] = useState<InfoState>({ status: 'loading' });
  const [invitations, setInvitations] = useState<Invitation[] | null>(null);

  useEffect(() => {
    let current = true;
    listReferrals(session.token).then(
      (answer) => current && setInfo({ status: 'ready', info: readReferralInfo(answer) }),
      (error: unknown) =>
        current &&
        setInfo({
          status: 'error',
          message: apiErrorMessage(error, 'Could not load your referral info.'),
        }),
    );
    // A list that does not load shows as empty; sending still works.
    listInvitations(session.token).then(
      (answer) => current && setInvitations(readInvitations(answer)),
      () => current && setInvitations([]),
    );
    return () => {
      current = false;
    };
  }, [session.token]);

  return (
    <div className="teams-page">
      <div>
        <h1 className="teams-title">Referrals</h1>
        <p className="teams-subtitle">
          Invite friends and earn Pro — track your code, link, and sent invitations here.
        </p>
      </div>
      <ReferralCard state={info} />
      <InvitationCard
        invitations={invitations}
        onSent={(invitation) => setInvitations((list) => [invitation, ...(list ?? [])])}
      />
    </div>
  );
}

function ReferralCard({ state }: { state: InfoState }) {
  const required = state.status === 'ready' ? state.info.required : DEFAULT_REQUIRED_REFERRALS;

  async function copy(link: string) {
    try {
      // A referral link is meant to be passed around: no reason to hide it or clear it later.
      await clipboardWriteText(link, { secret: false });
      showToast('Referral link copied.', 'success');
    } catch {
      showToast('Could not copy the link.', 'danger');
    }
  }

  return (
    <Card role="region" aria-label="Your referral code">
      <h2 className="teams-card-title teams-card-icon">
        <GiftIcon width={18} height={18} aria-hidden="true" /> Your referral code
      </h2>
      <p className="teams-muted">
        Get {required} friends to become active paid members and earn a free month of Pro.
      </p>
      {state.status === 'loading' && <p>Loading…</p>}
      {state.status === 'error' && (
        <p className="teams-error" role="alert">
          {state.message}
        </p>
      )}
      {state.status === 'ready' && (
        <div className="teams-stack">
          <div className="teams-split">
            <div>
              <span className="teams-muted">Your code</span>
              <p className="teams-mono teams-code">{state.info.code}</p>
            </div>
            {state.info.hasReward && <StatusBadge label="Reward earned" tone="success" />}
          </div>
          <div className="teams-form">
            <TextField
              aria-label="Referral link"
              readOnly
              value={state.info.link}
              onFocus={(event) => event.currentTarget.select()}
            />
            <Button variant="secondary" onClick={() => void copy(state.info.link)}>
              Copy link
            </Button>
          </div>
          <div className="teams-stack">
            <div className="teams-split">
              <span>Active paid referrals</span>
              <span>
                {state.info.active} / {state.info.required}
              </span>
            </div>
            <div
              className="teams-progress"
              role="progressbar"
              aria-label="Active paid referrals"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(
                referralProgress(state.info.active, state.info.required) * 100,
              )}
            >
              <div
                className="teams-progress__bar"
                style={{
                  width: `${referralProgress(state.info.active, state.info.required) * 100}%`,
                }}
              />
            </div>
          </div>
          {state.info.referredUsers.length > 0 && (
            <div>
              <h3 className="teams-card-title">People you&apos;ve referred</h3>
              <ul className="teams-list" aria-label="People you've referred">
                {state.info.referredUsers.map((user, index) => (
                  <li key={`${user.email}-${index}`}>
                    <div className="teams-list__main">
                      <span className="teams-list__name">{user.email}</span>
                      <span className="teams-list__meta">{day(user.joinedAt)}</span>
                    </div>
                    <StatusBadge
                      label={user.isActivePaid ? 'Active' : 'Inactive'}
                      tone={user.isActivePaid ? 'success' : 'neutral'}
                    />
                  </li>
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </Card>
  );
}

function InvitationCard({
  invitations,
  onSent,
}: {
  invitations: Invitation[] | null;
  onSent(invitation: Invitation): void;
}) {
  const { session } = useRouteContext();
  const [email, setEmail] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  async function send(event: FormEvent) {
    event.preventDefault();
    const address = email.trim();
    if (address === '' || sending) return;
    setError('');
    setSending(true);
    try {
      const answer = (await sendInvitation(session.token, { email: address })) as {
        data?: unknown;
      };
      onSent(readInvitation(answer?.data));
      setEmail('');
      showToast('Invitation sent.', 'success');
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not send that invitation.'));
    } finally {
      setSending(false);
    }
  }

  return (
    <Card role="region" aria-label="Invite by email">
      <h2 className="teams-card-title teams-card-icon">
        <EnvelopeIcon width={18} height={18} aria-hidden="true" /> Invite by email
      </h2>
      <p className="teams-muted">
        Invite someone who isn&apos;t on Orvelle yet — they&apos;ll get a link to join with your
        referral code applied.
      </p>
      <form className="teams-form" onSubmit={(event) => void send(event)} noValidate>
        <TextField
          label="Email address"
          type="email"
          required
          placeholder="friend@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <Button type="submit" disabled={sending || email.trim() === ''}>
          {sending ? 'Sending…' : 'Send invite'}
        </Button>
      </form>
      {error && (
        <p className="teams-error" role="alert">
          {error}
        </p>
      )}
      <h3 className="teams-card-title teams-sent-title">Sent invitations</h3>
      {invitations === null ? (
        <p>Loading…</p>
      ) : invitations.length === 0 ? (
        <p className="teams-muted">You haven&apos;t invited anyone yet.</p>
      ) : (
        <ul className="teams-list" aria-label="Sent invitations">
          {invitations.map((invitation, index) => (
            <li key={invitation.id || `${invitation.email}-${index}`}>
              <div className="teams-list__main">
                <span className="teams-list__name">{invitation.email}</span>
                <span className="teams-list__meta">Expires {day(invitation.expiresAt)}</span>
              </div>
              <StatusBadge
                label={statusLabel(invitation.status)}
                tone={STATUS_TONES[invitation.status] ?? 'neutral'}
              />
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
