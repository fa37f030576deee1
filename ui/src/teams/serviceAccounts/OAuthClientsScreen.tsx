import { useState, type FormEvent } from 'react';
import { Link, useParams } from 'react-router-dom';
import { createOAuthClient, deleteOAuthClient, listOAuthClients } from '@/api';
import {
  ArrowLeftIcon,
  BRAND_NAME,
  Button,
  Card,
  DataTable,
  formatDay,
  parseDate,
  TextArea,
  TextField,
  type DataColumn,
} from '@/kit';
import { useRouteContext } from '@/shell';
import { CredentialsDialog } from './CredentialsDialog';
import { redirectUris } from './serviceAccountKeys';
import { revokeColumn, useRevocableRows, type RevocableKind } from './useRevocableRows';
import '../teams.css';
import './serviceAccounts.css';

interface OAuthClientRow {
  id: string;
  name: string;
  redirect_uris: string[];
  created_at: string;
}

function readRows(answer: unknown): OAuthClientRow[] {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return [];
  return data.map((value) => {
    const r = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
    return {
      id: String(r.id ?? ''),
      name: String(r.name ?? ''),
      redirect_uris: Array.isArray(r.redirect_uris) ? r.redirect_uris.map(String) : [],
      created_at: String(r.created_at ?? ''),
    };
  });
}

const oauthClients: RevocableKind<OAuthClientRow> = {
  list: listOAuthClients,
  readRows,
  rowId: (r) => r.id,
  revoke: (token, orgId, r) => deleteOAuthClient(token, orgId, r.id),
  loadFailure: 'Could not load OAuth clients.',
  createFailure: 'Could not create that OAuth client.',
  revokeFailure: 'Could not revoke that OAuth client.',
  revoked: 'OAuth client revoked.',
};

interface ShownClient {
  clientId: string;
  clientSecret: string;
}

/** Route `team/:orgId/oauth-clients`: the organization's OAuth client registrations. */
export function OAuthClientsScreen() {
  const { orgId = '' } = useParams();
  const { session } = useRouteContext();
  const rows = useRevocableRows(oauthClients, orgId);
  const { state } = rows;
  const [name, setName] = useState('');
  const [uris, setUris] = useState('');
  const [shown, setShown] = useState<ShownClient | null>(null);

  function create(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || rows.creating) return;
    const list = redirectUris(uris);
    if (list.length === 0) {
      rows.showError('At least one redirect URI is required.');
      return;
    }
    void rows.create(async () => {
      const answer = (await createOAuthClient(session.token, orgId, {
        name: trimmed,
        redirect_uris: list,
      })) as { data?: Record<string, unknown> };
      setName('');
      setUris('');
      setShown({
        clientId: String(answer?.data?.client_id ?? ''),
        clientSecret: String(answer?.data?.client_secret ?? ''),
      });
    });
  }

  const columns: DataColumn<OAuthClientRow>[] = [
    { key: 'name', header: 'Name', cell: (r) => r.name },
    {
      key: 'uris',
      header: 'Redirect URIs',
      cell: (r) => (
        <ul className="teams-uri-list teams-mono">
          {r.redirect_uris.map((uri) => (
            <li key={uri}>{uri}</li>
          ))}
        </ul>
      ),
    },
    {
      key: 'created',
      header: 'Created',
      cell: (r) => {
        const date = parseDate(r.created_at);
        return date ? formatDay(date) : '';
      },
    },
    revokeColumn(rows, (r) => r.name),
  ];

  return (
    <div className="teams-page">
      <Link className="teams-back" to={`/team/${encodeURIComponent(orgId)}`}>
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to organization
      </Link>
      <h1 className="teams-title">OAuth clients</h1>
      <p className="teams-subtitle">
        Registrations for &quot;Sign in with {BRAND_NAME}&quot; on your own apps.
      </p>
      {state.status === 'error' ? (
        <p className="teams-error" role="alert">
          {state.message}
        </p>
      ) : (
        <DataTable
          aria-label="OAuth clients"
          columns={columns}
          rows={state.status === 'ready' ? state.rows : []}
          rowKey={(r) => r.id}
          emptyMessage={state.status === 'loading' ? 'Loading…' : 'No OAuth clients yet.'}
        />
      )}
      <Card>
        <h2 className="teams-card-title">Register an OAuth client</h2>
        <form className="teams-form" onSubmit={create}>
          <TextField
            label="Name"
            placeholder="My app"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <TextArea
            label="Redirect URIs"
            helper="One per line."
            placeholder="https://app.example.com/oauth/callback"
            value={uris}
            onChange={(event) => setUris(event.target.value)}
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
          title="OAuth client created"
          warning="Copy these now — the client secret can't be shown again."
          credentials={[
            { label: 'Client ID', value: shown.clientId },
            { label: 'Client secret', value: shown.clientSecret },
          ]}
          onClose={() => setShown(null)}
        />
      )}
    </div>
  );
}
