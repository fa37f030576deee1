import { useState, type FormEvent } from 'react';
import { Link, useParams } from 'react-router-dom';
import { deleteServiceAccount, listServiceAccounts } from '@/api';
import {
  ArrowLeftIcon,
  BRAND_NAME,
  Button,
  Card,
  DataTable,
  formatDay,
  parseDate,
  TextField,
  type DataColumn,
} from '@/kit';
import { useRouteContext } from '@/shell';
import { CredentialsDialog } from './CredentialsDialog';
import { createServiceAccount, shortKey, type CreatedServiceAccount } from './serviceAccountKeys';
import { revokeColumn, useRevocableRows, type RevocableKind } from './useRevocableRows';
import '../teams.css';
import './serviceAccounts.css';

interface ServiceAccountRow {
  id: number;
  name: string;
  public_key: string;
  created_at: string;
}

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

const serviceAccounts: RevocableKind<ServiceAccountRow> = {
  list: listServiceAccounts,
  readRows,
  rowId: (r) => String(r.id),
  revoke: (token, orgId, r) => deleteServiceAccount(token, orgId, r.id),
  loadFailure: 'Could not load service accounts.',
  createFailure: 'Could not create that service account.',
  revokeFailure: 'Could not revoke that service account.',
  revoked: 'Service account revoked.',
};

function created(value: string): string {
  const date = parseDate(value);
  return date ? formatDay(date) : '';
}

/** Route `team/:orgId/developer`: an organization's service accounts. */
export function ServiceAccountsScreen() {
  const { orgId = '' } = useParams();
  const { session } = useRouteContext();
  const rows = useRevocableRows(serviceAccounts, orgId);
  const { state } = rows;
  const [name, setName] = useState('');
  const [shown, setShown] = useState<CreatedServiceAccount | null>(null);

  function create(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    void rows.create(async () => {
      const account = await createServiceAccount(session.token, orgId, trimmed);
      setName('');
      setShown(account);
    });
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
    revokeColumn(rows, (r) => r.name),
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
        <form className="teams-form" onSubmit={create}>
          <TextField
            label="Name"
            placeholder="CI pipeline"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <Button type="submit" disabled={rows.creating || name.trim() === ''}>
            {rows.creating ? 'Creating…' : 'Create'}
          </Button>
          {rows.error && (
            <p className="teams-error" role="alert">
              {rows.error}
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
