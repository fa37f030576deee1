import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import {
  apiErrorMessage,
  deleteOrganization,
  getOrganization,
  listOrganizationMembers,
  transferOwnership,
  updateOrganization,
} from '@/api';
import { ArrowLeftIcon, Button, Card, Dialog, TextField, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import { renameCachedOrganization } from '../orgKeys/organizationCache';
import {
  isManager,
  readMembers,
  readOrganizationDetail,
  type MemberRecord,
  type OrganizationDetail,
} from '../orgKeys/records';
import '../teams.css';

type DetailState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; detail: OrganizationDetail };

/** Route `team/:orgId/settings`: rename, hand over ownership, delete. */
export function OrganizationSettingsScreen() {
  const { orgId = '' } = useParams();
  const { session } = useRouteContext();
  const [state, setState] = useState<DetailState>({ status: 'loading' });
  const [members, setMembers] = useState<MemberRecord[]>([]);

  useEffect(() => {
    let current = true;
    getOrganization(session.token, orgId).then(
      (answer) => current && setState({ status: 'ready', detail: readOrganizationDetail(answer) }),
      (error: unknown) =>
        current &&
        setState({
          status: 'error',
          message: apiErrorMessage(error, 'Could not load this organization.'),
        }),
    );
    // Without the member list there is simply no one to hand ownership to.
    listOrganizationMembers(session.token, orgId).then(
      (answer) => current && setMembers(readMembers(answer)),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [session.token, orgId]);

  const base = `/team/${encodeURIComponent(orgId)}`;
  if (state.status !== 'ready') {
    return (
      <div className="teams-page">
        {state.status === 'loading' ? (
          <p>Loading…</p>
        ) : (
          <p className="teams-error" role="alert">
            {state.message}
          </p>
        )}
      </div>
    );
  }
  const { detail } = state;
  const owner = detail.myRole === 'owner';
  return (
    <div className="teams-page teams-page--settings">
      <Link className="teams-back" to={base}>
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to organization
      </Link>
      <h1 className="teams-title">Organization settings</h1>
      <RenameCard orgId={orgId} name={detail.name} canRename={isManager(detail.myRole)} />
      {owner && <TransferCard orgId={orgId} members={members} />}
      {owner && <DangerZoneCard orgId={orgId} />}
    </div>
  );
}

function RenameCard({
  orgId,
  name,
  canRename,
}: {
  orgId: string;
  name: string;
  canRename: boolean;
}) {
  const { session } = useRouteContext();
  const [value, setValue] = useState(name);
  const [saving, setSaving] = useState(false);

  async function save(event: FormEvent) {
    event.preventDefault();
    const trimmed = value.trim();
    if (!canRename || trimmed === '' || saving) return;
    setSaving(true);
    try {
      await updateOrganization(session.token, orgId, { name: trimmed });
      // The title and new invite links read the name from this device's cache.
      renameCachedOrganization(orgId, trimmed);
      setValue(trimmed);
      showToast('Organization renamed.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not rename this organization.'), 'danger');
    } finally {
      setSaving(false);
    }
  }

  return (
    <Card role="region" aria-label="Name">
      <h2 className="teams-card-title">Name</h2>
      <form className="teams-form" onSubmit={(event) => void save(event)} noValidate>
        <TextField
          label="Organization name"
          value={value}
          maxLength={100}
          disabled={!canRename}
          onChange={(event) => setValue(event.target.value)}
        />
        <Button type="submit" disabled={!canRename || saving || value.trim() === ''}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
      </form>
    </Card>
  );
}

function TransferCard({ orgId, members }: { orgId: string; members: readonly MemberRecord[] }) {
  const { session } = useRouteContext();
  const navigate = useNavigate();
  const [chosen, setChosen] = useState('');
  const [transferring, setTransferring] = useState(false);
  const candidates = members.filter((m) => m.role !== 'owner');

  async function transfer(event: FormEvent) {
    event.preventDefault();
    // The id goes back exactly as the service gave it: user ids are not numbers to convert.
    const target = candidates.find((m) => String(m.id) === chosen);
    if (!target || transferring) return;
    setTransferring(true);
    try {
      await transferOwnership(session.token, orgId, { new_owner_user_id: target.id });
      showToast('Ownership transferred.', 'success');
      void navigate(`/team/${encodeURIComponent(orgId)}`);
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not transfer ownership.'), 'danger');
      setTransferring(false);
    }
  }

  return (
    <Card role="region" aria-label="Transfer ownership">
      <h2 className="teams-card-title">Transfer ownership</h2>
      <p className="teams-muted">
        Hand off this organization to another member. You&apos;ll become an admin.
      </p>
      <form className="teams-form" onSubmit={(event) => void transfer(event)} noValidate>
        <div className="kit-field">
          <label className="kit-field__label" htmlFor={`new-owner-${orgId}`}>
            New owner
          </label>
          <select
            id={`new-owner-${orgId}`}
            className="kit-field__input"
            value={chosen}
            onChange={(event) => setChosen(event.target.value)}
          >
            <option value="">Select a member…</option>
            {candidates.map((m) => (
              <option key={String(m.id)} value={String(m.id)}>
                {m.email}
              </option>
            ))}
          </select>
        </div>
        <Button type="submit" variant="secondary" disabled={chosen === '' || transferring}>
          {transferring ? 'Transferring…' : 'Transfer'}
        </Button>
      </form>
    </Card>
  );
}

function DangerZoneCard({ orgId }: { orgId: string }) {
  const { session } = useRouteContext();
  const navigate = useNavigate();
  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);

  async function remove() {
    setDeleting(true);
    try {
      await deleteOrganization(session.token, orgId);
      showToast('Organization deleted.', 'success');
      void navigate('/team');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not delete this organization.'), 'danger');
      setDeleting(false);
      setAsking(false);
    }
  }

  return (
    <Card role="region" aria-label="Danger zone" className="teams-danger">
      <h2 className="teams-card-title">Danger zone</h2>
      <p className="teams-muted">
        Deleting an organization removes it and every collection in it for all members. This
        can&apos;t be undone.
      </p>
      <Button variant="danger" onClick={() => setAsking(true)}>
        Delete organization
      </Button>
      <Dialog
        open={asking}
        onClose={() => !deleting && setAsking(false)}
        title="Delete this organization?"
        size="sm"
        footer={
          <>
            <Button variant="ghost" disabled={deleting} onClick={() => setAsking(false)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={deleting} onClick={() => void remove()}>
              {deleting ? 'Deleting…' : 'Delete'}
            </Button>
          </>
        }
      >
        <p>
          This permanently deletes the organization and all its collections. This can&apos;t be
          undone.
        </p>
      </Dialog>
    </Card>
  );
}
