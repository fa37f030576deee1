import { useMemo } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { Button, Card, ChevronRightIcon, estimateStrength, PlusIcon, StatCard } from '@/kit';
import { useRouteContext, useWritesPaused } from '@/shell';
import {
  displayName,
  greetingName,
  ItemIcon,
  passwordHealth,
  recentItems,
  useVaultItems,
} from '../items';
import { TypeBadge } from '../list';
import { ScoreGauge } from './ScoreGauge';
import '../vault.css';

const strength = (password: string) => estimateStrength(password).score;

/** Greeting, counters, security score and the items changed last. */
export function HomeScreen() {
  const { session } = useRouteContext();
  const writesPaused = useWritesPaused();
  const navigate = useNavigate();
  const state = useVaultItems();
  const items = useMemo(() => (state.status === 'ready' ? state.items : []), [state]);
  const health = useMemo(() => passwordHealth(items, strength), [items]);
  const cards = items.filter((item) => item.type === 'card' && item.archivedAt === null).length;
  const recent = useMemo(() => recentItems(items), [items]);

  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <div>
          <h1 className="vault-page__title">Hi, {greetingName(session.email)}</h1>
          <p className="vault-page__subtitle">Your vault is unlocked.</p>
        </div>
        <Button
          icon={<PlusIcon size={16} />}
          disabled={writesPaused !== null}
          title={writesPaused ?? undefined}
          onClick={() => navigate('/vault/items/new')}
        >
          Add item
        </Button>
      </div>
      <div className="vault-stats">
        <StatCard label="Logins" value={health.logins} />
        <StatCard label="Cards" value={cards} />
        <StatCard
          label="Weak passwords"
          value={health.weak}
          tone={health.weak > 0 ? 'danger' : 'default'}
        />
        <StatCard
          label="Reused passwords"
          value={health.reused}
          tone={health.reused > 0 ? 'warning' : 'default'}
        />
      </div>
      <div className="vault-home-grid">
        <Card className="vault-score">
          <ScoreGauge score={health.percentage * 10} size={104} />
          <div>
            <h2>Security score</h2>
            <p className="vault-muted">
              {health.logins === 0
                ? 'Add a login to start tracking your vault health.'
                : `${health.percentage}% of your saved logins are strong, unique, and current.`}
            </p>
          </div>
        </Card>
        <Card className="vault-setup">
          <h2>Finish setting up</h2>
          <p className="vault-muted">
            Turn on autofill and save a recovery item so you&apos;re never locked out of your vault.
          </p>
          <Link to="/settings">Go to settings</Link>
        </Card>
      </div>
      <Card className="vault-section">
        <div className="vault-section__header">
          <h2>Recently created</h2>
          <Link to="/vault">View vault</Link>
        </div>
        {state.status === 'loading' && <p className="vault-muted">Loading…</p>}
        {state.status === 'error' && <p className="vault-error">{state.message}</p>}
        {state.status === 'ready' && recent.length === 0 && (
          <p className="vault-muted">Your vault is empty. Add your first item to get started.</p>
        )}
        {recent.map((item) => (
          <Link
            key={String(item.id)}
            className="vault-recent-row"
            to={`/vault/items/${encodeURIComponent(String(item.id))}`}
          >
            <ItemIcon type={item.type} data={item.data} size={36} />
            <span className="vault-row__main">
              <span className="vault-row__name">{displayName(item)}</span>
            </span>
            <TypeBadge type={item.type} />
            <ChevronRightIcon size={16} />
          </Link>
        ))}
      </Card>
    </div>
  );
}
