import { Card, StatusBadge } from '@/kit';

/** The signed-in address and the vault's state. */
export function AccountCard({ email }: { email: string }) {
  return (
    <Card className="account-card account-card--row">
      <div>
        <h3 className="account-card__title">Account</h3>
        <p className="account-card__line">{email}</p>
      </div>
      <StatusBadge status="unlocked" />
    </Card>
  );
}
