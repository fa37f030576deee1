import { useEffect, useState, type FormEvent } from 'react';
import { Link, useParams } from 'react-router-dom';
import { apiErrorMessage, getOrganization, listCollections } from '@/api';
import { loadUserRecord } from '@/keys';
import { ArrowLeftIcon, Button, Card, showToast, TextField } from '@/kit';
import { useRouteContext } from '@/shell';
import { readOrganizationDetail } from '../orgKeys/records';
import { createCollection } from './collectionKeys';
import { dataList } from './records';
import '../teams.css';
import './collections.css';

interface CollectionSummary {
  id: number;
  name: string;
  description: string;
  isDefault: boolean;
}

type ListState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; collections: CollectionSummary[]; myRole: string };

function readSummaries(answer: unknown): CollectionSummary[] {
  return dataList(answer).map((c) => ({
    id: Number(c.id),
    name: String(c.name ?? ''),
    description: typeof c.description === 'string' ? c.description : '',
    isDefault: c.is_default === true,
  }));
}

/** Route `team/:orgId/collections`: an organization's collections. */
export function CollectionsScreen() {
  const { orgId = '' } = useParams();
  const { session, encKey } = useRouteContext();
  const [state, setState] = useState<ListState>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    let current = true;
    Promise.all([
      getOrganization(session.token, orgId),
      listCollections(session.token, orgId),
    ]).then(
      ([org, list]) =>
        current &&
        setState({
          status: 'ready',
          collections: readSummaries(list),
          myRole: readOrganizationDetail(org).myRole,
        }),
      (error: unknown) =>
        current &&
        setState({
          status: 'error',
          message: apiErrorMessage(error, 'Could not load collections.'),
        }),
    );
    return () => {
      current = false;
    };
  }, [session.token, orgId, reloads]);

  async function create(event: FormEvent) {
    event.preventDefault();
    if (!name.trim() || creating) return;
    setCreating(true);
    try {
      const me = await loadUserRecord(session.token);
      await createCollection(
        session.token,
        encKey,
        me,
        orgId,
        name.trim(),
        description.trim() || undefined,
      );
      setName('');
      setDescription('');
      showToast('Collection created.', 'success');
      setReloads((n) => n + 1);
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not create that collection.'), 'danger');
    } finally {
      setCreating(false);
    }
  }

  const base = `/team/${encodeURIComponent(orgId)}`;
  const canCreate =
    state.status === 'ready' && (state.myRole === 'owner' || state.myRole === 'admin');
  return (
    <div className="teams-page">
      <Link className="teams-back" to={base}>
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to organization
      </Link>
      <h1 className="teams-title">Collections</h1>
      <p className="teams-subtitle">
        Shared groups of items within this organization, each with its own members and access
        levels.
      </p>
      {canCreate && (
        <Card>
          <h2 className="teams-card-title">Create a collection</h2>
          <form className="teams-form" onSubmit={(event) => void create(event)}>
            <TextField
              label="Name"
              placeholder="Engineering"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <TextField
              label="Description"
              value={description}
              onChange={(event) => setDescription(event.target.value)}
            />
            <Button type="submit" disabled={creating || name.trim() === ''}>
              {creating ? 'Creating…' : 'Create'}
            </Button>
          </form>
        </Card>
      )}
      {state.status === 'loading' && <p className="teams-muted">Loading…</p>}
      {state.status === 'error' && (
        <p className="teams-error" role="alert">
          {state.message}
        </p>
      )}
      {state.status === 'ready' &&
        (state.collections.length === 0 ? (
          <p className="teams-muted">No collections yet.</p>
        ) : (
          <ul className="collections-list">
            {state.collections.map((c) => (
              <li key={c.id} className="collections-list__row">
                <div>
                  <div className="collections-list__name">
                    {c.name}
                    {c.isDefault && <span className="collections-tag">Default</span>}
                  </div>
                  {c.description && <div className="teams-muted">{c.description}</div>}
                </div>
                <Link to={`${base}/collections/${c.id}`} aria-label={`View ${c.name}`}>
                  View
                </Link>
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
