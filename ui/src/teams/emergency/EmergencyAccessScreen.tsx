import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { apiErrorMessage } from '@/api';
import { PRIVATE_KEY_UNREADABLE, ensureKeyPair, loadUserRecord } from '@/keys';
import { Button, Card, ShieldCheckIcon, TextField, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import type { VaultItem } from '@/vault';
import {
  DEFAULT_WAIT_HOURS,
  VAULT_KEY_MISMATCH,
  WAIT_PERIODS,
  addEmergencyContact,
  grantStatusText,
  loadEmergencyGrants,
  openEmergencyVault,
  removeEmergencyContact,
  requestAccess,
  type EmergencyGrant,
  type EmergencyGrants,
} from './emergencyAccess';
import { EmergencyVaultDialog } from './EmergencyVaultDialog';
import './emergency.css';

/** Failures of our own whose sentence tells the user what to do; others get the fallback. */
function failureMessage(error: unknown, fallback: string): string {
  if (
    error instanceof Error &&
    (error.message === VAULT_KEY_MISMATCH || error.message === PRIVATE_KEY_UNREADABLE)
  ) {
    return error.message;
  }
  return apiErrorMessage(error, fallback);
}

interface OpenVault {
  grant: EmergencyGrant;
  items: VaultItem[] | null;
}

/** Route `emergency-access`: name trusted contacts, ask for access, read a vault once approved. */
export function EmergencyAccessScreen() {
  const { session, encKey } = useRouteContext();
  const token = session.token;
  const [grants, setGrants] = useState<EmergencyGrants | null>(null);
  const [email, setEmail] = useState('');
  const [waitHours, setWaitHours] = useState<number>(DEFAULT_WAIT_HOURS);
  const [adding, setAdding] = useState(false);
  const [addError, setAddError] = useState('');
  const [vault, setVault] = useState<OpenVault | null>(null);
  const mounted = useRef(true);
  const ids = useId();

  // Bumped after every add, remove and request: the lists load again.
  const [loads, setLoads] = useState(0);
  const reload = () => setLoads((n) => n + 1);

  useEffect(() => {
    let current = true;
    loadEmergencyGrants(token).then(
      (loaded) => current && setGrants(loaded),
      () => current && showToast('Could not load your emergency contacts.', 'danger'),
    );
    return () => {
      current = false;
    };
  }, [token, loads]);

  useEffect(() => {
    mounted.current = true;
    // So that owners who want to name this user find a public key on file. Ensure key pair
    // never makes a second pair: when one was registered meanwhile it uses that one.
    loadUserRecord(token)
      .then((me) => ensureKeyPair(token, me, encKey))
      .catch(() => undefined);
    return () => {
      mounted.current = false;
    };
  }, [token, encKey]);

  async function add(event: FormEvent) {
    event.preventDefault();
    if (email.trim() === '') {
      setAddError('Enter an email address.');
      return;
    }
    setAddError('');
    setAdding(true);
    try {
      await addEmergencyContact(token, email, encKey, waitHours);
      if (!mounted.current) return;
      setEmail('');
      showToast('Emergency contact added.', 'success');
      reload();
    } catch (error) {
      if (mounted.current) setAddError(apiErrorMessage(error, 'Could not add this contact.'));
    } finally {
      if (mounted.current) setAdding(false);
    }
  }

  async function remove(grant: EmergencyGrant) {
    try {
      await removeEmergencyContact(token, grant.id);
      showToast('Emergency contact removed.', 'success');
      reload();
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not remove this contact.'), 'danger');
    }
  }

  async function request(grant: EmergencyGrant) {
    try {
      await requestAccess(token, grant.id);
      showToast('Request sent — the owner has been notified.', 'success');
      reload();
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not request access.'), 'danger');
    }
  }

  async function view(grant: EmergencyGrant) {
    const opening: OpenVault = { grant, items: null };
    setVault(opening);
    // A dialog closed (or replaced) meanwhile drops the result.
    const stillOpen = (current: OpenVault | null) => current?.grant === grant;
    try {
      const items = await openEmergencyVault(token, grant.id, encKey);
      if (mounted.current) setVault((current) => (stillOpen(current) ? { grant, items } : current));
    } catch (error) {
      if (!mounted.current) return;
      showToast(failureMessage(error, 'Could not unlock this vault.'), 'danger');
      setVault((current) => (stillOpen(current) ? null : current));
    }
  }

  return (
    <div className="emergency-page">
      <header className="emergency-header">
        <ShieldCheckIcon size={28} className="emergency-header__icon" />
        <div>
          <h1 className="emergency-title">Emergency access</h1>
          <p className="emergency-lead">
            Let someone you trust request access to your vault if you&apos;re ever unreachable — you
            can deny the request during a waiting period before it takes effect.
          </p>
        </div>
      </header>

      <Card className="emergency-card">
        <h2 className="emergency-card__title">Add an emergency contact</h2>
        <p className="emergency-card__text">
          They must have opened Orvelle on their own account at least once, so a public key is on
          file for them.
        </p>
        <form className="emergency-form" onSubmit={(event) => void add(event)} noValidate>
          <TextField
            label="Contact's email"
            type="email"
            autoComplete="off"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            error={addError || undefined}
          />
          <div className="kit-field">
            <label className="kit-field__label" htmlFor={`${ids}-wait`}>
              Wait period
            </label>
            <select
              id={`${ids}-wait`}
              className="kit-field__input"
              value={waitHours}
              onChange={(event) => setWaitHours(Number(event.target.value))}
            >
              {WAIT_PERIODS.map((period) => (
                <option key={period.hours} value={period.hours}>
                  {period.label}
                </option>
              ))}
            </select>
          </div>
          <Button type="submit" disabled={adding}>
            {adding ? 'Adding…' : 'Add contact'}
          </Button>
        </form>
      </Card>

      <Card className="emergency-card">
        <h2 className="emergency-card__title">People I&apos;ve trusted</h2>
        {grants === null ? (
          <p>Loading…</p>
        ) : grants.granted.length === 0 ? (
          <p>You haven&apos;t added any emergency contacts yet.</p>
        ) : (
          <ul className="emergency-list" aria-label="People I've trusted">
            {grants.granted.map((grant) => (
              <li key={String(grant.id)} className="emergency-list__row">
                <div>
                  <p className="emergency-list__email">{grant.granteeEmail}</p>
                  <p className="emergency-list__status">
                    {grantStatusText(grant)} · {grant.waitHours}h wait
                  </p>
                </div>
                <Button size="sm" variant="secondary" onClick={() => void remove(grant)}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Card>

      <Card className="emergency-card">
        <h2 className="emergency-card__title">Accounts I&apos;m trusted for</h2>
        {grants === null ? (
          <p>Loading…</p>
        ) : grants.grantedToMe.length === 0 ? (
          <p>Nobody has trusted you as an emergency contact yet.</p>
        ) : (
          <ul className="emergency-list" aria-label="Accounts I'm trusted for">
            {grants.grantedToMe.map((grant) => (
              <li key={String(grant.id)} className="emergency-list__row">
                <div>
                  <p className="emergency-list__email">{grant.ownerEmail}</p>
                  <p className="emergency-list__status">{grantStatusText(grant)}</p>
                </div>
                {grant.status === 'active' && (
                  <Button size="sm" onClick={() => void request(grant)}>
                    Request access
                  </Button>
                )}
                {grant.status === 'approved' && (
                  <Button size="sm" onClick={() => void view(grant)}>
                    View vault
                  </Button>
                )}
              </li>
            ))}
          </ul>
        )}
      </Card>

      {vault && (
        <EmergencyVaultDialog
          ownerEmail={vault.grant.ownerEmail}
          items={vault.items}
          onClose={() => setVault(null)}
        />
      )}
    </div>
  );
}
