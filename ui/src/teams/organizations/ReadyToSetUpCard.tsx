import { Button, Card } from '@/kit';
import type { PendingOrganization } from '../orgKeys/records';

interface ReadyToSetUpCardProps {
  pending: readonly PendingOrganization[];
  /** The organization whose set-up runs; every button waits for it. */
  settingUp: string | null;
  onFinish(organization: PendingOrganization): void;
}

/** Organizations made for the user elsewhere, waiting for the keys only this device can make. */
export function ReadyToSetUpCard({ pending, settingUp, onFinish }: ReadyToSetUpCardProps) {
  return (
    <Card className="teams-highlight" role="region" aria-label="Ready to set up">
      <h2 className="teams-card-title">Ready to set up</h2>
      <p>
        {pending.length === 1 ? 'An organization was' : 'Organizations were'} created for you.
        There&apos;s one step only you can do: generating the encryption key, which happens on this
        device so nobody else can read what your team stores.
      </p>
      <ul className="teams-list">
        {pending.map((organization) => (
          <li key={organization.id}>
            <span className="teams-list__main teams-list__name">{organization.name}</span>
            <Button size="sm" disabled={settingUp !== null} onClick={() => onFinish(organization)}>
              {settingUp === organization.id ? 'Setting up…' : 'Finish setting up'}
            </Button>
          </li>
        ))}
      </ul>
    </Card>
  );
}
