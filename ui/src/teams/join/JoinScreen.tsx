import { useEffect, useState } from 'react';
import { Link, useLocation, useNavigate, useParams } from 'react-router-dom';
import { ApiError } from '@/api';
import { loadUserRecord } from '@/keys';
import { Card } from '@/kit';
import { useRouteContext } from '@/shell';
import { inviteKey, inviteName } from '../orgKeys/inviteLinks';
import { acceptInvitation } from '../orgKeys/organizationKeys';
import { roleLabel } from '../orgKeys/records';
import '../teams.css';

export const INVALID_INVITE_LINK = 'This invite link is missing or invalid.';
const JOIN_FAILED = 'Something went wrong joining that organization.';

type JoinResult = { status: 'error' | 'joined'; message: string };
type JoinState = { status: 'loading' } | JoinResult;

function failureText(failure: unknown): string {
  if (failure instanceof ApiError) return failure.message;
  return failure instanceof Error && failure.message.trim() !== '' ? failure.message : JOIN_FAILED;
}

/**
 * Route `join-org/:orgId`, opened from an invite link: takes the organization key from the
 * link's fragment and keeps it on this device. Afterwards the fragment is removed from the
 * history entry, so the key does not stay behind in the window's history.
 */
export function JoinScreen() {
  const { orgId = '' } = useParams();
  const { session, encKey } = useRouteContext();
  const location = useLocation();
  const navigate = useNavigate();
  const key = inviteKey(location.hash);
  const name = inviteName(location.search) ?? `Organization ${orgId}`;
  // The outcome of the last attempt, named by the organization and key it was made with.
  const [result, setResult] = useState<{ attempt: string; outcome: JoinResult } | null>(null);
  // The organization whose invite key this screen removed from the location.
  const [consumedFor, setConsumedFor] = useState<string | null>(null);
  const { pathname, search } = location;

  useEffect(() => {
    if (key === null || orgId === '') return;
    const attempt = `${orgId}#${key}`;
    let current = true;
    const settle = (outcome: JoinResult) => {
      if (!current) return;
      setResult({ attempt, outcome });
      setConsumedFor(orgId);
      void navigate({ pathname, search }, { replace: true });
    };
    loadUserRecord(session.token)
      .then((me) => acceptInvitation(session.token, encKey, orgId, name, key, me.id))
      .then(
        ({ entry }) =>
          settle({
            status: 'joined',
            message: `You've joined ${name} as ${roleLabel(entry.role)}.`,
          }),
        (failure: unknown) => settle({ status: 'error', message: failureText(failure) }),
      );
    return () => {
      current = false;
    };
  }, [orgId, key, name, session.token, encKey, navigate, pathname, search]);

  let shown: JoinState;
  if (key === null || orgId === '') {
    // Without a key there is nothing to join, unless this screen removed the key itself.
    shown =
      consumedFor === orgId && result
        ? result.outcome
        : { status: 'error', message: INVALID_INVITE_LINK };
  } else {
    shown = result?.attempt === `${orgId}#${key}` ? result.outcome : { status: 'loading' };
  }

  return (
    <div className="teams-page teams-page--narrow">
      <h1 className="teams-title">Join organization</h1>
      <Card aria-live="polite">
        {shown.status === 'loading' && <p>Unlocking your invite…</p>}
        {shown.status === 'error' && (
          <p className="teams-error" role="alert">
            {shown.message}
          </p>
        )}
        {shown.status === 'joined' && (
          <div className="teams-stack">
            <p>{shown.message}</p>
            <Link to={`/team/${encodeURIComponent(orgId)}`}>View {name}</Link>
          </div>
        )}
      </Card>
    </div>
  );
}
