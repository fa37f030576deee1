import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import {
  apiErrorMessage,
  deleteCollection,
  getCollection,
  listCollectionItems,
  listCollectionMembers,
  listCollectionServiceAccounts,
  updateCollection,
  updateCollectionMember,
  updateCollectionServiceAccount,
} from '@/api';
import { loadUserRecord, type UserRecord } from '@/keys';
import {
  ArrowLeftIcon,
  Button,
  Card,
  DataTable,
  Dialog,
  formatDay,
  parseDate,
  showToast,
  TextField,
  type DataColumn,
} from '@/kit';
import { useRouteContext } from '@/shell';
import { useWriteControl } from '@/vault';
import { AccessSelect } from './AccessSelect';
import { AddMemberCard, AddServiceAccountCard } from './AddAccessCards';
import {
  removeMemberFromCollection,
  removeServiceAccountFromCollection,
  rotateCollectionKey,
} from './collectionKeys';
import { forgetCollectionKey } from './keyCache';
import { dataList, dataObject } from './records';
import '../teams.css';
import './collections.css';

interface Member {
  id: string | number;
  email: string;
  accessLevel: string;
  joinedAt: string;
}
interface Account {
  id: number;
  name: string;
  accessLevel: string;
  publicKey: string;
}
interface Item {
  id: string | number;
  name: string | null;
  domain: string | null;
}
interface Loaded {
  name: string;
  myAccessLevel: string;
  isDefault: boolean;
  members: Member[];
  accounts: Account[];
  items: Item[];
  me: UserRecord;
}

type ScreenState =
  { status: 'loading' } | { status: 'error'; message: string } | ({ status: 'ready' } & Loaded);

const optionalText = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

async function loadCollection(token: string, id: number): Promise<Loaded> {
  const [detail, members, accounts, items, me] = await Promise.all([
    getCollection(token, id),
    listCollectionMembers(token, id),
    listCollectionServiceAccounts(token, id),
    listCollectionItems(token, id),
    loadUserRecord(token),
  ]);
  const data = dataObject(detail);
  return {
    name: String(data.name ?? ''),
    myAccessLevel: String(data.my_access_level ?? ''),
    isDefault: data.is_default === true,
    members: dataList(members).map((m) => ({
      id: typeof m.id === 'number' ? m.id : String(m.id ?? ''),
      email: String(m.email ?? ''),
      accessLevel: String(m.access_level ?? ''),
      joinedAt: String(m.joined_at ?? ''),
    })),
    accounts: dataList(accounts).map((a) => ({
      id: Number(a.id),
      name: String(a.name ?? ''),
      accessLevel: String(a.access_level ?? ''),
      publicKey: String(a.public_key ?? ''),
    })),
    items: dataList(items).map((i) => ({
      id: typeof i.id === 'number' ? i.id : String(i.id ?? ''),
      name: optionalText(i.name),
      domain: optionalText(i.domain),
    })),
    me,
  };
}

function joined(value: string): string {
  const date = parseDate(value);
  return date ? formatDay(date) : '';
}

/** Route `team/:orgId/collections/:collectionId`: one collection, its access, items and key. */
export function CollectionScreen() {
  const { orgId = '', collectionId = '' } = useParams();
  const id = Number.parseInt(collectionId, 10);
  const { session, encKey } = useRouteContext();
  const navigate = useNavigate();
  const [state, setState] = useState<ScreenState>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [name, setName] = useState('');
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const writeControl = useWriteControl();

  useEffect(() => {
    let current = true;
    loadCollection(session.token, id).then(
      (loaded) => {
        if (!current) return;
        setState({ status: 'ready', ...loaded });
        setName(loaded.name);
      },
      (error: unknown) =>
        current &&
        setState({
          status: 'error',
          message: apiErrorMessage(error, 'Could not load this collection.'),
        }),
    );
    return () => {
      current = false;
    };
  }, [session.token, id, reloads]);

  const reload = useCallback(() => setReloads((n) => n + 1), []);

  /** Runs one action with its busy mark; a failure shows `fallback` unless the service said why. */
  async function run(key: string, fallback: string, action: () => Promise<void>) {
    setBusy((set) => new Set(set).add(key));
    try {
      await action();
    } catch (error) {
      showToast(apiErrorMessage(error, fallback), 'danger');
    } finally {
      setBusy((set) => {
        const next = new Set(set);
        next.delete(key);
        return next;
      });
    }
  }

  const base = `/team/${encodeURIComponent(orgId)}/collections`;
  if (state.status !== 'ready') {
    return (
      <div className="teams-page">
        <Link className="teams-back" to={base}>
          <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to collections
        </Link>
        {state.status === 'loading' ? (
          <p className="teams-muted">Loading…</p>
        ) : (
          <p className="teams-error" role="alert">
            {state.message}
          </p>
        )}
      </div>
    );
  }

  const manager = state.myAccessLevel === 'manager';
  const me = state.me;
  const setLevel = <T extends { accessLevel: string }>(
    list: 'members' | 'accounts',
    match: (row: T) => boolean,
    level: string,
  ) =>
    setState((s) =>
      s.status === 'ready'
        ? {
            ...s,
            [list]: (s[list] as unknown as T[]).map((r) =>
              match(r) ? { ...r, accessLevel: level } : r,
            ),
          }
        : s,
    );

  const rename = (event: FormEvent) => {
    event.preventDefault();
    void run('rename', 'Could not rename this collection.', async () => {
      await updateCollection(session.token, id, { name: name.trim() });
      showToast('Collection renamed.', 'success');
      reload();
    });
  };

  const memberColumns: DataColumn<Member>[] = [
    {
      key: 'member',
      header: 'Member',
      cell: (m) => (String(m.id) === String(me.id) ? `${m.email} (you)` : m.email),
    },
    {
      key: 'access',
      header: 'Access',
      cell: (m) =>
        manager ? (
          <AccessSelect
            label={`Access of ${m.email}`}
            value={m.accessLevel}
            disabled={busy.has(`level:${m.id}`)}
            onChange={(level) =>
              void run(`level:${m.id}`, 'Could not change that access level.', async () => {
                await updateCollectionMember(session.token, id, m.id, { access_level: level });
                setLevel<Member>('members', (r) => r.id === m.id, level);
                showToast('Access updated.', 'success');
              })
            }
          />
        ) : (
          m.accessLevel
        ),
    },
    { key: 'joined', header: 'Joined', cell: (m) => joined(m.joinedAt) },
    {
      key: 'remove',
      header: <span className="teams-visually-hidden">Actions</span>,
      className: 'teams-row-actions',
      cell: (m) => (
        <Button
          size="sm"
          variant="danger"
          aria-label={`Remove ${m.email}`}
          disabled={!manager || busy.has(`remove:${m.id}`)}
          onClick={() =>
            void run(`remove:${m.id}`, 'Could not remove that member.', async () => {
              const fresh = await loadUserRecord(session.token);
              await removeMemberFromCollection(session.token, encKey, fresh, id, orgId, m.id);
              showToast('Member removed and the collection key rotated.', 'success');
              reload();
            })
          }
        >
          {busy.has(`remove:${m.id}`) ? 'Removing…' : 'Remove'}
        </Button>
      ),
    },
  ];

  const accountColumns: DataColumn<Account>[] = [
    { key: 'name', header: 'Name', cell: (a) => a.name },
    {
      key: 'access',
      header: 'Access',
      cell: (a) =>
        manager ? (
          <AccessSelect
            label={`Access of ${a.name}`}
            value={a.accessLevel}
            disabled={busy.has(`sa-level:${a.id}`)}
            onChange={(level) =>
              void run(`sa-level:${a.id}`, 'Could not change that access level.', async () => {
                await updateCollectionServiceAccount(session.token, id, a.id, {
                  access_level: level,
                });
                setLevel<Account>('accounts', (r) => r.id === a.id, level);
                showToast('Access updated.', 'success');
              })
            }
          />
        ) : (
          a.accessLevel
        ),
    },
    {
      key: 'remove',
      header: <span className="teams-visually-hidden">Actions</span>,
      className: 'teams-row-actions',
      cell: (a) => (
        <Button
          size="sm"
          variant="danger"
          aria-label={`Remove ${a.name}`}
          disabled={!manager || busy.has(`sa-remove:${a.id}`)}
          onClick={() =>
            void run(`sa-remove:${a.id}`, 'Could not remove that service account.', async () => {
              const fresh = await loadUserRecord(session.token);
              await removeServiceAccountFromCollection(
                session.token,
                encKey,
                fresh,
                id,
                orgId,
                a.id,
              );
              showToast('Service account removed and the collection key rotated.', 'success');
              reload();
            })
          }
        >
          {busy.has(`sa-remove:${a.id}`) ? 'Removing…' : 'Remove'}
        </Button>
      ),
    },
  ];

  const deleting = busy.has('delete');
  return (
    <div className="teams-page">
      <Link className="teams-back" to={base}>
        <ArrowLeftIcon width={14} height={14} aria-hidden="true" /> Back to collections
      </Link>
      <div className="teams-heading-row">
        <h1 className="teams-title">{state.name}</h1>
        {/* A link cannot be disabled: while writes are paused a disabled button stands in. */}
        {writeControl().disabled ? (
          <Button variant="ghost" size="sm" {...writeControl()}>
            Add item
          </Button>
        ) : (
          <Link to={`${base}/${id}/new-item`}>Add item</Link>
        )}
      </div>
      {manager && (
        <Card>
          <form className="collections-inline-form" onSubmit={rename}>
            <TextField label="Name" value={name} onChange={(e) => setName(e.target.value)} />
            <Button type="submit" disabled={busy.has('rename') || name.trim() === ''}>
              Save
            </Button>
          </form>
        </Card>
      )}
      <h2 className="teams-card-title">Members</h2>
      <DataTable
        aria-label="Members"
        columns={memberColumns}
        rows={state.members}
        rowKey={(m) => String(m.id)}
        emptyMessage="No members yet."
      />
      {manager && <AddMemberCard collectionId={id} onAdded={reload} />}
      <h2 className="teams-card-title">Service accounts</h2>
      <DataTable
        aria-label="Service accounts"
        columns={accountColumns}
        rows={state.accounts}
        rowKey={(a) => String(a.id)}
        emptyMessage="No service accounts yet."
      />
      {manager && (
        <AddServiceAccountCard
          orgId={orgId}
          collectionId={id}
          granted={state.accounts.map((a) => a.id)}
          onAdded={reload}
        />
      )}
      <h2 className="teams-card-title">Items</h2>
      {state.items.length === 0 ? (
        <p className="teams-muted">No items in this collection yet.</p>
      ) : (
        <ul className="collections-list">
          {state.items.map((item) => (
            <li key={String(item.id)} className="collections-list__row">
              <div>
                <div className="collections-list__name">{item.name ?? 'Untitled'}</div>
                {item.domain && <div className="teams-muted">{item.domain}</div>}
              </div>
              <Link to={`/vault/items/${encodeURIComponent(String(item.id))}`}>View</Link>
            </li>
          ))}
        </ul>
      )}
      {manager && (
        <Card>
          <h2 className="teams-card-title">Rotate key</h2>
          <p className="teams-muted">
            Generates a fresh collection key and re-wraps it for every current member, service
            account, and item. Use this if a key may have leaked.
          </p>
          <Button
            variant="secondary"
            disabled={busy.has('rotate')}
            onClick={() =>
              void run('rotate', 'Could not rotate this collection key.', async () => {
                const fresh = await loadUserRecord(session.token);
                await rotateCollectionKey(session.token, encKey, fresh, id, orgId);
                showToast('Collection key rotated.', 'success');
              })
            }
          >
            {busy.has('rotate') ? 'Rotating…' : 'Rotate key now'}
          </Button>
        </Card>
      )}
      {manager && !state.isDefault && (
        <Card className="teams-danger">
          <h2 className="teams-card-title">Danger zone</h2>
          <Button variant="danger" disabled={deleting} onClick={() => setConfirmingDelete(true)}>
            {deleting ? 'Deleting…' : 'Delete collection'}
          </Button>
        </Card>
      )}
      {confirmingDelete && (
        <Dialog
          open
          size="sm"
          title="Delete this collection?"
          onClose={() => !deleting && setConfirmingDelete(false)}
          footer={
            <>
              <Button
                variant="secondary"
                disabled={deleting}
                onClick={() => setConfirmingDelete(false)}
              >
                Cancel
              </Button>
              <Button
                variant="danger"
                disabled={deleting}
                onClick={() =>
                  void run('delete', 'Could not delete this collection.', async () => {
                    forgetCollectionKey(id);
                    await deleteCollection(session.token, id);
                    showToast('Collection deleted.', 'success');
                    void navigate(base);
                  }).finally(() => setConfirmingDelete(false))
                }
              >
                {deleting ? 'Deleting…' : 'Delete collection'}
              </Button>
            </>
          }
        >
          <p>
            “{state.name}” and the items found in no other collection are deleted for everyone. This
            can't be undone.
          </p>
        </Dialog>
      )}
    </div>
  );
}
