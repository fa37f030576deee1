import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { apiErrorMessage, listOrganizations } from '@/api';
import { loadUserRecord } from '@/keys';
import { Button, Card, TextField, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import { claimOrganization, createOrganization } from '../orgKeys/organizationKeys';
import {
  readOrganizationList,
  roleLabel,
  type OrganizationSummary,
  type PendingOrganization,
} from '../orgKeys/records';
import { ReadyToSetUpCard } from './ReadyToSetUpCard';
import '../teams.css';

type ListState = { status: 'loading' } | { status: 'ready'; organizations: OrganizationSummary[] };

function newOwnRow(id: string, name: string): OrganizationSummary {
  return { id, name, role: 'owner', memberCount: 1, createdAt: new Date().toISOString() };
}

function memberCount(count: number): string {
  return `${count} ${count === 1 ? 'member' : 'members'}`;
}

/** Route `team`: the organizations the user belongs to, creating one and finishing set-up. */
export function TeamScreen() {
  const { session, encKey } = useRouteContext();
  const navigate = useNavigate();
  const [list, setList] = useState<ListState>({ status: 'loading' });
  const [pending, setPending] = useState<PendingOrganization[]>([]);
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);
  const [settingUp, setSettingUp] = useState<string | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let current = true;
    listOrganizations(session.token).then(
      (answer) => {
        if (!current) return;
        const read = readOrganizationList(answer);
        setList({ status: 'ready', organizations: read.organizations });
        setPending(read.pending);
      },
      // The list is a convenience here: without it the screen still lets the user create one.
      () => current && setList({ status: 'ready', organizations: [] }),
    );
    return () => {
      current = false;
    };
  }, [session.token]);

  function putOnTop(row: OrganizationSummary) {
    setList((state) => ({
      status: 'ready',
      organizations: [
        row,
        ...(state.status === 'ready' ? state.organizations.filter((o) => o.id !== row.id) : []),
      ],
    }));
  }

  async function create(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === '' || creating) return;
    setError('');
    setCreating(true);
    try {
      const me = await loadUserRecord(session.token);
      const entry = await createOrganization(session.token, trimmed, encKey, me);
      putOnTop(newOwnRow(entry.orgId, entry.name || trimmed));
      setName('');
      showToast('Organization created.', 'success');
      void navigate(`/team/${encodeURIComponent(entry.orgId)}`);
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not create that organization.'));
    } finally {
      setCreating(false);
    }
  }

  async function finishSetUp(organization: PendingOrganization) {
    if (settingUp !== null) return;
    setError('');
    setSettingUp(organization.id);
    try {
      const me = await loadUserRecord(session.token);
      const entry = await claimOrganization(session.token, organization.id, encKey, me);
      const shownName = entry.name || organization.name;
      setPending((rows) => rows.filter((row) => row.id !== organization.id));
      putOnTop(newOwnRow(entry.orgId, shownName));
      showToast(`${shownName} is ready.`, 'success');
      void navigate(`/team/${encodeURIComponent(entry.orgId)}`);
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not finish setting up that organization.'));
    } finally {
      setSettingUp(null);
    }
  }

  return (
    <div className="teams-page">
      <div>
        <h1 className="teams-title">Team</h1>
        <p className="teams-subtitle">
          Organizations you belong to — shared vaults, collections, and members.
        </p>
      </div>
      {pending.length > 0 && (
        <ReadyToSetUpCard pending={pending} settingUp={settingUp} onFinish={finishSetUp} />
      )}
      <Card>
        <form className="teams-form" onSubmit={(event) => void create(event)} noValidate>
          <TextField
            label="Organization name"
            placeholder="Acme Inc."
            value={name}
            maxLength={100}
            onChange={(event) => setName(event.target.value)}
          />
          <Button type="submit" disabled={creating || name.trim() === ''}>
            {creating ? 'Creating…' : 'Create organization'}
          </Button>
        </form>
        {error && (
          <p className="teams-error" role="alert">
            {error}
          </p>
        )}
      </Card>
      <Card role="region" aria-label="Your organizations">
        {list.status === 'loading' ? (
          <p>Loading…</p>
        ) : list.organizations.length === 0 ? (
          <p className="teams-muted">You don&apos;t belong to any organizations yet.</p>
        ) : (
          <ul className="teams-list">
            {list.organizations.map((organization) => (
              <li key={organization.id}>
                <div className="teams-list__main">
                  <span className="teams-list__name">{organization.name}</span>
                  <span className="teams-list__meta">
                    {roleLabel(organization.role)} · {memberCount(organization.memberCount)}
                  </span>
                </div>
                <Link to={`/team/${encodeURIComponent(organization.id)}/collections`}>
                  Collections
                </Link>
                <Link to={`/team/${encodeURIComponent(organization.id)}`}>View</Link>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </div>
  );
}
