import { useState } from 'react';
import { setTravelMode } from '@/api';
import { invoke } from '@/bridge';
import { Card, Switch, useToast } from '@/kit';
import { refreshQuickSearchIndex } from '@/vault';

export const TRAVEL_MODE_ON =
  'Travel mode turned on — your vault will appear empty on every device.';
export const TRAVEL_MODE_OFF = 'Travel mode turned off.';
export const TRAVEL_MODE_FAILED = 'Could not update travel mode.';

interface TravelModeCardProps {
  token: string;
  encKey: CryptoKey;
  enabled: boolean;
  onChanged(enabled: boolean): void;
}

/**
 * Travel mode: the service hides the vault on every device. Hidden items must not stay findable
 * through quick search, so turning it on empties the index; turning it off fills it again.
 */
export function TravelModeCard({ token, encKey, enabled, onChanged }: TravelModeCardProps) {
  const [busy, setBusy] = useState(false);
  const { showToast } = useToast();

  const change = async () => {
    setBusy(true);
    try {
      const answer = (await setTravelMode(token, { enabled: !enabled })) as {
        travel_mode_enabled?: unknown;
      } | null;
      const now = answer?.travel_mode_enabled === true;
      onChanged(now);
      showToast(now ? TRAVEL_MODE_ON : TRAVEL_MODE_OFF, 'success');
      if (now) {
        await invoke('quicksearch_clear_index').catch((error: unknown) =>
          console.warn('Could not clear the quick-search index:', error),
        );
      } else {
        await refreshQuickSearchIndex(token, encKey);
      }
    } catch {
      showToast(TRAVEL_MODE_FAILED, 'danger');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card className="account-card account-card--row">
      <div>
        <h3 className="account-card__title">Travel mode</h3>
        <p className="account-card__line">
          Temporarily hide your vault on every device — nothing is deleted, and it reappears the
          moment you turn this off.
        </p>
      </div>
      <Switch
        label="Travel mode"
        checked={enabled}
        disabled={busy}
        onChange={() => void change()}
      />
    </Card>
  );
}
