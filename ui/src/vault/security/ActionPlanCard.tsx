import { useEffect, useState } from 'react';
import { generateHealthPlan, getHealthPlan } from '@/api';
import { Button, Card, RefreshIcon, SparklesIcon, formatDateTime, parseDate } from '@/kit';
import { useRouteContext } from '@/shell';
import { errorMessage } from '../items';

interface Plan {
  status: string | null;
  plan: string;
  generatedAt: string | null;
}

function readPlan(response: unknown): Plan {
  const body = (typeof response === 'object' && response !== null ? response : {}) as Record<
    string,
    unknown
  >;
  return {
    status: typeof body.status === 'string' ? body.status : null,
    plan: typeof body.plan === 'string' ? body.plan : '',
    generatedAt: typeof body.generated_at === 'string' ? body.generated_at : null,
  };
}

function generatedLine(generatedAt: string): string | null {
  const date = parseDate(generatedAt);
  return date ? `Generated ${formatDateTime(date)}` : null;
}

/** The action plan the service writes from the vault's metadata. */
export function ActionPlanCard() {
  const { session } = useRouteContext();
  const [plan, setPlan] = useState<Plan | null>(null);
  const [reading, setReading] = useState(true);
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    getHealthPlan(session.token).then(
      (response) => {
        if (!current) return;
        setPlan(readPlan(response));
        setReading(false);
      },
      // A plan that cannot be read is simply not shown.
      () => current && setReading(false),
    );
    return () => {
      current = false;
    };
  }, [session.token]);

  const generate = async () => {
    setGenerating(true);
    setError(null);
    try {
      setPlan(readPlan(await generateHealthPlan(session.token)));
    } catch (failure) {
      setError(
        errorMessage(
          failure,
          "Couldn't generate a plan right now — the AI service may be unavailable.",
        ),
      );
    }
    setGenerating(false);
  };

  const hasPlan = !!plan && plan.plan !== '';
  const generated = hasPlan && plan.generatedAt ? generatedLine(plan.generatedAt) : null;
  return (
    <Card className="vault-section" role="region" aria-label="AI action plan">
      <div className="vault-section__header">
        <h2 className="vault-plan__title">
          <SparklesIcon size={18} /> AI action plan
        </h2>
        <Button
          variant={hasPlan ? 'secondary' : 'primary'}
          size="sm"
          disabled={reading || generating}
          icon={generating ? <RefreshIcon size={14} className="vault-spin" /> : undefined}
          onClick={() => void generate()}
        >
          {generating ? 'Generating…' : hasPlan ? 'Regenerate plan' : 'Generate a plan'}
        </Button>
      </div>
      <p className="vault-muted">
        A plain-language, prioritized plan based on your vault&apos;s metadata — no passwords or
        secrets are ever sent.
      </p>
      {plan?.status === 'stale' && (
        <p className="vault-warning">
          Your vault changed since this plan was generated — regenerate for up-to-date advice.
        </p>
      )}
      {hasPlan && (
        // Plain text with its line breaks: the plan quotes item names, which are never markup.
        <div className="vault-plan" data-testid="action-plan">
          {plan.plan}
        </div>
      )}
      {generated && <p className="vault-muted">{generated}</p>}
      {error && <p className="vault-error">{error}</p>}
    </Card>
  );
}
