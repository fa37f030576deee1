import { useEffect, useRef, useState } from 'react';
import { Button, Card, RefreshIcon } from '@/kit';
import type { VaultItem } from '../items';
import { AuditRow } from './AuditRow';
import { breachSummary, checkBreaches, type BreachResult, type RangeQuery } from './breachCheck';
import { hostRangeQuery } from './rangeQuery';

type Shown = { result: BreachResult } | { failed: true } | null;

/** Checks the counted logins against the breach-check service, on request. */
export function BreachCard({
  logins,
  hasItems,
  now,
  query = hostRangeQuery,
}: {
  logins: readonly VaultItem[];
  hasItems: boolean;
  now: number;
  query?: RangeQuery;
}) {
  const [checking, setChecking] = useState(false);
  const [shown, setShown] = useState<Shown>(null);
  const running = useRef<AbortController | null>(null);
  // Leaving the page stops the check: no query is sent for a page nobody looks at.
  useEffect(() => () => running.current?.abort(), []);

  const check = async () => {
    const controller = new AbortController();
    running.current = controller;
    setChecking(true);
    try {
      const result = await checkBreaches(logins, query, controller.signal);
      setShown({ result });
    } catch {
      if (controller.signal.aborted) return;
      setShown({ failed: true });
    }
    setChecking(false);
  };

  const summary = shown && 'result' in shown ? breachSummary(shown.result) : null;
  return (
    <Card className="vault-section">
      <div className="vault-section__header">
        <h2>Breach check</h2>
        <Button
          variant="secondary"
          size="sm"
          icon={checking ? <RefreshIcon size={14} className="vault-spin" /> : undefined}
          disabled={checking || !hasItems}
          onClick={() => void check()}
        >
          {checking ? 'Checking…' : 'Check for breaches'}
        </Button>
      </div>
      <p className="vault-muted">
        Checks your saved passwords against Have I Been Pwned using k-anonymity — only a partial
        hash ever leaves your device, never the password itself.
      </p>
      {shown && 'failed' in shown && (
        <p className="vault-error" role="status">
          Couldn&apos;t reach the breach-check service. Try again later.
        </p>
      )}
      {summary && (
        <p className={summary.tone === 'danger' ? 'vault-error' : 'vault-muted'} role="status">
          {summary.text}
        </p>
      )}
      {shown &&
        'result' in shown &&
        logins
          .filter((login) => shown.result.breached.has(String(login.id)))
          .map((login) => <AuditRow key={String(login.id)} item={login} now={now} />)}
    </Card>
  );
}
