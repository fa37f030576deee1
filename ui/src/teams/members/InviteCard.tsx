import { useState, type FormEvent } from 'react';
import { apiErrorMessage } from '@/api';
import { clipboardWriteText } from '@/bridge';
import { loadUserRecord } from '@/keys';
import { Button, Card, TextField, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import { getOrganizationKey, inviteMember } from '../orgKeys/organizationKeys';

export const ORGANIZATION_KEY_UNAVAILABLE = "Can't unlock this organization's key on this device.";

interface InviteCardProps {
  orgId: string;
  /** The name the invite link carries. */
  orgName: string;
  onInvited(): void;
}

/** Invites a member and shows the link that carries their key. */
export function InviteCard({ orgId, orgName, onInvited }: InviteCardProps) {
  const { session, encKey } = useRouteContext();
  const [email, setEmail] = useState('');
  const [role, setRole] = useState('member');
  const [inviting, setInviting] = useState(false);
  const [error, setError] = useState('');
  const [link, setLink] = useState<string | null>(null);

  async function invite(event: FormEvent) {
    event.preventDefault();
    const address = email.trim();
    if (address === '' || inviting) return;
    setError('');
    setInviting(true);
    try {
      const me = await loadUserRecord(session.token);
      const orgKey = await getOrganizationKey(session.token, encKey, orgId, orgName, me.id);
      if (!orgKey) {
        setError(ORGANIZATION_KEY_UNAVAILABLE);
        return;
      }
      setLink(await inviteMember(session.token, orgId, orgName, orgKey, address, role));
      setEmail('');
      showToast('Invitation sent.', 'success');
      onInvited();
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Could not invite that person.'));
    } finally {
      setInviting(false);
    }
  }

  async function copy() {
    if (!link) return;
    try {
      await clipboardWriteText(link);
      showToast('Invite link copied.', 'success');
    } catch {
      showToast('Could not copy the invite link.', 'danger');
    }
  }

  return (
    <Card role="region" aria-label="Invite a member">
      <h2 className="teams-card-title">Invite a member</h2>
      <form className="teams-form" onSubmit={(event) => void invite(event)} noValidate>
        <TextField
          label="Email address"
          type="email"
          placeholder="teammate@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <div className="kit-field">
          <label className="kit-field__label" htmlFor={`invite-role-${orgId}`}>
            Role
          </label>
          <select
            id={`invite-role-${orgId}`}
            className="kit-field__input"
            value={role}
            onChange={(event) => setRole(event.target.value)}
          >
            <option value="member">Member</option>
            <option value="admin">Admin</option>
          </select>
        </div>
        <Button type="submit" disabled={inviting || email.trim() === ''}>
          {inviting ? 'Inviting…' : 'Invite'}
        </Button>
      </form>
      {error && (
        <p className="teams-error" role="alert">
          {error}
        </p>
      )}
      {link && (
        <div className="teams-stack teams-highlight teams-link-panel">
          <p>
            Share this link with them — it&apos;s the only way they can unlock their membership.
          </p>
          <p className="teams-mono" aria-label="Invite link">
            {link}
          </p>
          <Button variant="secondary" onClick={() => void copy()}>
            Copy
          </Button>
        </div>
      )}
    </Card>
  );
}
