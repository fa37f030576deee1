import { useCallback, useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import {
  apiErrorMessage,
  leaveOrganization,
  listOrganizationMembers,
  removeOrganizationMember,
  updateOrganizationMember,
} from '@/api';
import { loadUserRecord, type UserRecord } from '@/keys';
import { ArrowLeftIcon, Button, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import { cachedOrganizationName } from '../orgKeys/organizationCache';
import { isManager, readMembers, sameUser, type MemberRecord } from '../orgKeys/records';
import { InviteCard } from './InviteCard';
import { MemberTable } from './MemberTable';
import '../teams.css';

type MembersState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; members: MemberRecord[]; me: UserRecord };

/** The title of an organization on this device: its cached name, else its id. */
export function organizationTitle(orgId: string): string {
  return cachedOrganizationName(orgId) ?? `Organization ${orgId}`;
}

/** Route `team/:orgId`: an organization's members, their roles, inviting and leaving. */
export function MembersScreen() {
  const { orgId = '' } = useParams();
  const { session } = useRouteContext();
  const navigate = useNavigate();
  const [state, setState] = useState<MembersState>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [changing, setChanging] = useState<ReadonlySet<string>>(new Set());
  const [removing, setRemoving] = useState<ReadonlySet<string>>(new Set());
  const [leaving, setLeaving] = useState(false);
  const title = organizationTitle(orgId);

  useEffect(() => {
    let current = true;
    Promise.all([
      listOrganizationMembers(session.token, orgId),
      loadUserRecord(session.token),
    ]).then(
      ([answer, me]) => current && setState({ status: 'ready', members: readMembers(answer), me }),
      (error: unknown) =>
        current &&
        setState({ status: 'error', message: apiErrorMessage(error, 'Could not load members.') }),
    );
    return () => {
      current = false;
    };
  }, [session.token, orgId, reloads]);

  const reload = useCallback(() => setReloads((n) => n + 1), []);

  const members = state.status === 'ready' ? state.members : [];
  const myRole =
    state.status === 'ready'
      ? (members.find((m) => sameUser(m.id, state.me.id))?.role ?? null)
      : null;
  const manager = isManager(myRole);
  const base = `/team/${encodeURIComponent(orgId)}`;

  function updateMembers(change: (members: MemberRecord[]) => MemberRecord[]) {
    setState((s) => (s.status === 'ready' ? { ...s, members: change(s.members) } : s));
  }

  function mark(setter: typeof setChanging, id: string, on: boolean) {
    setter((set) => {
      const next = new Set(set);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  async function changeRole(member: MemberRecord, role: string) {
    const key = String(member.id);
    mark(setChanging, key, true);
    try {
      await updateOrganizationMember(session.token, orgId, member.id, { role });
      updateMembers((list) => list.map((m) => (sameUser(m.id, member.id) ? { ...m, role } : m)));
      showToast('Role updated.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not change that role.'), 'danger');
    } finally {
      mark(setChanging, key, false);
    }
  }

  async function remove(member: MemberRecord) {
    const key = String(member.id);
    mark(setRemoving, key, true);
    try {
      await removeOrganizationMember(session.token, orgId, member.id);
      updateMembers((list) => list.filter((m) => !sameUser(m.id, member.id)));
      showToast('Member removed.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not remove that member.'), 'danger');
    } finally {
      mark(setRemoving, key, false);
    }
  }

  async function leave() {
    setLeaving(true);
    try {
      await leaveOrganization(session.token, orgId);
      showToast('You left the organization.', 'success');
      void navigate('/team');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not leave that organization.'), 'danger');
      setLeaving(false);
    }
  }

  return (
    <div className="teams-page">
      <Link className="teams-back" to="/team">
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to team
      </Link>
      <div className="teams-heading-row">
        <h1 className="teams-title">{title}</h1>
        <nav className="teams-links" aria-label="Organization">
          <Link to={`${base}/collections`}>Collections</Link>
          {manager && (
            <>
              <Link to={`${base}/developer`}>Service accounts</Link>
              <Link to={`${base}/oauth-clients`}>OAuth clients</Link>
              <Link to={`${base}/settings`}>Settings</Link>
            </>
          )}
          {myRole !== null && myRole !== 'owner' && (
            <Button size="sm" variant="ghost" disabled={leaving} onClick={() => void leave()}>
              {leaving ? 'Leaving…' : 'Leave'}
            </Button>
          )}
        </nav>
      </div>
      {state.status === 'error' ? (
        <p className="teams-error" role="alert">
          {state.message}
        </p>
      ) : (
        <MemberTable
          members={members}
          loading={state.status === 'loading'}
          myId={state.status === 'ready' ? state.me.id : null}
          manager={manager}
          changing={changing}
          removing={removing}
          onChangeRole={(member, role) => void changeRole(member, role)}
          onRemove={(member) => void remove(member)}
        />
      )}
      {manager && state.status === 'ready' && (
        <InviteCard orgId={orgId} orgName={title} onInvited={reload} />
      )}
    </div>
  );
}
