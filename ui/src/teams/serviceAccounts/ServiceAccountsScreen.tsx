import { useEffect, useState, type FormEvent } from 'react';
import { Link, useParams } from 'react-router-dom';
import { apiErrorMessage, deleteServiceAccount, listServiceAccounts } from '@/api';
import {
  ArrowLeftIcon,
  BRAND_NAME,
  Button,
  Card,
  DataTable,
  formatDay,
  parseDate,
  showToast,
  TextField,
  type DataColumn,
} from '@/kit';
import { useRouteContext } from '@/shell';
import { CredentialsDialog } from './CredentialsDialog';
import { createServiceAccount, shortKey, type CreatedServiceAccount } from './serviceAccountKeys';
import '../teams.css';
import './serviceAccounts.css';

interface ServiceAccountRow {
  id: number;
  name: string;
  public_key: string;
  created_at: string;
}

type ListState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; rows: ServiceAccountRow[] };

function readRows(answer: unknown): ServiceAccountRow[] {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return [];
  return data.map((value) => {
    const r = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
    return {
      id: Number(r.id),
      name: String(r.name ?? ''),
      public_key: String(r.public_key ?? ''),
      created_at: String(r.created_at ?? ''),
    };
  });
}

function created(value: string): string {
  const date = parseDate(value);
  return date ? formatDay(date) : '';
}

/** Route `team/:orgId/developer`: an organization's service accounts. */
export function ServiceAccountsScreen() {
  const { orgId = '' } = useParams();
  const { session } = useRouteContext();
  const [state, setState] = useState<ListState>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [revoking, setRevoking] = useState<ReadonlySet<number>>(new Set());
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState('');
  const [shown, setShown] = useState<CreatedServiceAccount | null>(null);

  useEffect(() => {
    let current = true;
    listServiceAccounts(session.token, orgId).then(
      (answer) => current && setState({ status: 'ready', rows: readRows(answer) }),
      (failure: unknown) =>
        current &&
        setState({
          status: 'error',
          message: apiErrorMessage(failure, 'Could not load service accounts.'),
        }),
    );
    return () => {
      current = false;
    };
  }, [session.token, orgId, reloads]);

  async function create(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || creating) return;
    setCreating(true);
    setError('');
    try {
      const account = await createServiceAccount(session.token, orgId, trimmed);
      setName('');
      setShown(account);
      setReloads((n) => n + 1);
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not create that service account.'));
    } finally {
      setCreating(false);
    }
  }

  async function revoke(row: ServiceAccountRow) {
    setRevoking((set) => new Set(set).add(row.id));
    try {
      await deleteServiceAccount(session.token, orgId, row.id);
      setState((s) =>
        s.status === 'ready' ? { ...s, rows: s.rows.filter((r) => r.id !== row.id) } : s,
      );
      showToast('Service account revoked.', 'success');
    } catch (failure) {
      showToast(apiErrorMessage(failure, 'Could not revoke that service account.'), 'danger');
    } finally {
      setRevoking((set) => {
        const next = new Set(set);
        next.delete(row.id);
        return next;
      });
    }
  }

  const columns: DataColumn<ServiceAccountRow>[] = [
    { key: 'name', header: 'Name', cell: (r) => r.name },
    {
      key: 'key',
      header: 'Public key',
      cell: (r) => (
        <span className="teams-mono" title={r.public_key}>
          {shortKey(r.public_key)}
        </span>
      ),
    },
    { key: 'created', header: 'Created', cell: (r) => created(r.created_at) },
    {
      key: 'revoke',
      header: <span className="teams-visually-hidden">Actions</span>,
      className: 'teams-row-actions',
      cell: (r) => (
        <Button
          size="sm"
          variant="danger"
          aria-label={`Revoke ${r.name}`}
          disabled={revoking.has(r.id)}
          onClick={() => void revoke(r)}
        >
          {revoking.has(r.id) ? 'Revoking…' : 'Revoke'}
        </Button>
      ),
    },
  ];

  return (
    <div className="teams-page">
      <Link className="teams-back" to={`/team/${encodeURIComponent(orgId)}`}>
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to organization
      </Link>
      <h1 className="teams-title">Service accounts</h1>
      <p className="teams-subtitle">
        Machine credentials your own backend or CI pipeline can use to call the {BRAND_NAME} API.
      </p>
      {state.status === 'error' ? (
        <p className="teams-error" role="alert">
          {state.message}
        </p>
      ) : (
        <DataTable
          aria-label="Service accounts"
          columns={columns}
          rows={state.status === 'ready' ? state.rows : []}
          rowKey={(r) => String(r.id)}
          emptyMessage={state.status === 'loading' ? 'Loading…' : 'No service accounts yet.'}
        />
      )}
      <Card>
        <h2 className="teams-card-title">Create a service account</h2>
        <form className="teams-form" onSubmit={(event) => void create(event)}>
          <TextField
            label="Name"
            placeholder="CI pipeline"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <Button type="submit" disabled={creating || name.trim() === ''}>
            {creating ? 'Creating…' : 'Create'}
          </Button>
          {error && (
            <p className="teams-error" role="alert">
              {error}
            </p>
          )}
        </form>
      </Card>
      {shown && (
        <CredentialsDialog
          title="Service account created"
          warning="Copy these now — the secret can't be shown again."
          credentials={[
            { label: 'API key', value: shown.api_key },
            { label: 'Secret', value: shown.secret },
          ]}
          onClose={() => setShown(null)}
        />
      )}
    </div>
  );
}
