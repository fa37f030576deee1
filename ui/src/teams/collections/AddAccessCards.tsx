import { useEffect, useState, type FormEvent } from 'react';
import { apiErrorMessage, listServiceAccounts } from '@/api';
import { loadUserRecord } from '@/keys';
import { Button, Card, showToast, TextField } from '@/kit';
import { useRouteContext } from '@/shell';
import { AccessSelect } from './AccessSelect';
import { DEFAULT_ACCESS_LEVEL } from './accessLevels';
import { addMemberToCollection, addServiceAccountToCollection } from './collectionKeys';
import { readServiceAccountRefs, type ServiceAccountRef } from './records';

/** Manager only: gives an organization member access, wrapping the key for them. */
export function AddMemberCard({
  collectionId,
  onAdded,
}: {
  collectionId: number;
  onAdded(): void;
}) {
  const { session, encKey } = useRouteContext();
  const [email, setEmail] = useState('');
  const [level, setLevel] = useState<string>(DEFAULT_ACCESS_LEVEL);
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState('');

  async function add(event: FormEvent) {
    event.preventDefault();
    if (!email.trim() || adding) return;
    setAdding(true);
    setError('');
    try {
      const me = await loadUserRecord(session.token);
      await addMemberToCollection(session.token, encKey, me, collectionId, email.trim(), level);
      showToast('Member added.', 'success');
      setEmail('');
      onAdded();
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not add that member.'));
    } finally {
      setAdding(false);
    }
  }

  return (
    <Card>
      <h2 className="teams-card-title">Add a member</h2>
      <p className="teams-muted">They must already belong to the organization.</p>
      <form className="collections-inline-form" onSubmit={(event) => void add(event)}>
        <TextField
          label="Email address"
          type="email"
          placeholder="jordan@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <AccessSelect label="Access" value={level} onChange={setLevel} />
        <Button type="submit" disabled={adding || email.trim() === ''}>
          {adding ? 'Adding…' : 'Add'}
        </Button>
      </form>
      {error && (
        <p className="teams-error" role="alert">
          {error}
        </p>
      )}
    </Card>
  );
}

/** Manager only: grants one of the organization's service accounts access. */
export function AddServiceAccountCard({
  orgId,
  collectionId,
  granted,
  onAdded,
}: {
  orgId: string;
  collectionId: number;
  granted: readonly number[];
  onAdded(): void;
}) {
  const { session, encKey } = useRouteContext();
  const [accounts, setAccounts] = useState<ServiceAccountRef[]>([]);
  const [chosen, setChosen] = useState('');
  const [level, setLevel] = useState<string>(DEFAULT_ACCESS_LEVEL);
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState('');
  const grantedKey = [...granted].sort((a, b) => a - b).join(',');

  useEffect(() => {
    let current = true;
    listServiceAccounts(session.token, orgId).then(
      (answer) => current && setAccounts(readServiceAccountRefs(answer)),
      () => current && setAccounts([]),
    );
    return () => {
      current = false;
    };
  }, [session.token, orgId, grantedKey]);

  const offered = accounts.filter((a) => !granted.includes(a.id));

  async function add(event: FormEvent) {
    event.preventDefault();
    const account = offered.find((a) => a.id === Number.parseInt(chosen, 10));
    if (!account || adding) return;
    setAdding(true);
    setError('');
    try {
      const me = await loadUserRecord(session.token);
      await addServiceAccountToCollection(session.token, encKey, me, collectionId, account, level);
      showToast('Service account added.', 'success');
      setChosen('');
      onAdded();
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not add that service account.'));
    } finally {
      setAdding(false);
    }
  }

  return (
    <Card>
      <h2 className="teams-card-title">Add a service account</h2>
      <p className="teams-muted">
        Grant one of this org&apos;s service accounts access to this collection.
      </p>
      {offered.length === 0 ? (
        <p className="teams-muted">No service accounts available to add.</p>
      ) : (
        <form className="collections-inline-form" onSubmit={(event) => void add(event)}>
          <select
            className="kit-field__input"
            aria-label="Service account"
            value={chosen}
            onChange={(event) => setChosen(event.target.value)}
          >
            <option value="">Select…</option>
            {offered.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </select>
          <AccessSelect label="Access" value={level} onChange={setLevel} />
          <Button type="submit" disabled={adding || chosen === ''}>
            {adding ? 'Adding…' : 'Add'}
          </Button>
        </form>
      )}
      {error && (
        <p className="teams-error" role="alert">
          {error}
        </p>
      )}
    </Card>
  );
}
