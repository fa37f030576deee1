import { useEffect, useMemo, useState } from 'react';
import { me } from '@/api';
import { Card, estimateStrength } from '@/kit';
import { useRouteContext } from '@/shell';
import { useVaultItems, type VaultItem } from '../items';
import { ratingLabel, ScoreGauge } from '../home';
import { ActionPlanCard } from './ActionPlanCard';
import { AuditRow } from './AuditRow';
import { BreachCard } from './BreachCard';
import { auditPasswords } from './passwordAudit';
import type { RangeQuery } from './breachCheck';
import '../vault.css';

const strength = (password: string) => estimateStrength(password).score;

/** The account's recovery key flag; true until the account record says otherwise. */
function useHasRecoveryKey(): boolean {
  const { session } = useRouteContext();
  const [flag, setFlag] = useState(true);
  useEffect(() => {
    let current = true;
    me(session.token).then(
      (record) => {
        const value = (record as { has_recovery_key?: unknown } | null)?.has_recovery_key;
        if (current && typeof value === 'boolean') setFlag(value);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [session.token]);
  return flag;
}

function AuditList({
  title,
  description,
  empty,
  items,
  now,
}: {
  title: string;
  description: string;
  empty: string;
  items: readonly VaultItem[];
  now: number;
}) {
  return (
    <Card className="vault-section" role="region" aria-label={title}>
      <h2>
        {title} ({items.length})
      </h2>
      <p className="vault-muted">{description}</p>
      {items.length === 0 ? (
        <p className="vault-muted">{empty}</p>
      ) : (
        items.map((item) => <AuditRow key={String(item.id)} item={item} now={now} />)
      )}
    </Card>
  );
}

/** Password health: score, weak, reused and old logins, breach check and action plan. */
export function SecurityPage({ rangeQuery }: { rangeQuery?: RangeQuery }) {
  const state = useVaultItems();
  const hasRecoveryKey = useHasRecoveryKey();
  const items = useMemo(() => (state.status === 'ready' ? state.items : []), [state]);
  // Ages are measured from when the items arrived, so the lists do not shift while shown.
  const now = state.status === 'ready' ? state.loadedAt : 0;
  const audit = useMemo(
    () => auditPasswords(items, strength, hasRecoveryKey, now),
    [items, hasRecoveryKey, now],
  );

  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <div>
          <h1 className="vault-page__title">Security</h1>
          <p className="vault-page__subtitle">
            Your vault is rated <strong>{ratingLabel(audit.score)}</strong> — based on password
            strength, reuse, and age.
          </p>
        </div>
      </div>
      <Card className="vault-security-score">
        <ScoreGauge score={audit.score} size={180} />
        <div className="vault-security-counters">
          <div className="vault-counter vault-counter--danger">
            <span className="vault-counter__value">{audit.weak.length}</span>
            <span className="vault-counter__label">Weak</span>
          </div>
          <div className="vault-counter vault-counter--warning">
            <span className="vault-counter__value">{audit.reused.length}</span>
            <span className="vault-counter__label">Reused</span>
          </div>
          <div className="vault-counter">
            <span className="vault-counter__value">{audit.old.length}</span>
            <span className="vault-counter__label">Old</span>
          </div>
        </div>
        {state.status === 'loading' && <p className="vault-muted">Loading your vault…</p>}
        {state.status === 'error' && <p className="vault-error">{state.message}</p>}
      </Card>
      <BreachCard
        logins={audit.counted}
        hasItems={items.length > 0}
        now={now}
        {...(rangeQuery ? { query: rangeQuery } : {})}
      />
      <AuditList
        title="Weak passwords"
        description="Short or easily guessed passwords that should be strengthened."
        empty="No weak passwords found."
        items={audit.weak}
        now={now}
      />
      <AuditList
        title="Reused passwords"
        description="The same password is used across more than one login."
        empty="No reused passwords found."
        items={audit.reused}
        now={now}
      />
      <AuditList
        title="Not changed in 6 months"
        description="These passwords haven't been updated in a while."
        empty="Everything's been updated recently."
        items={audit.old}
        now={now}
      />
      <ActionPlanCard />
    </div>
  );
}
