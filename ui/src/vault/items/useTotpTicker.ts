import { useEffect, useState } from 'react';
import { totpCode } from '@/crypto';
import { tickerTick, TOTP_PERIOD_SECONDS } from './ticker';

export interface TotpTickerState {
  code: string | null;
  secondsRemaining: number;
  periodSeconds: number;
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

/**
 * The current code of a secret, recomputed once per 30-second window, and the seconds left in
 * the window, updated every second. A new secret starts afresh; no secret computes nothing.
 */
export function useTotpTicker(secret: string | null | undefined): TotpTickerState {
  const active = secret ? secret : null;
  const [state, setState] = useState<{
    secret: string | null;
    code: string | null;
    seconds: number;
  }>(() => ({
    secret: active,
    code: null,
    seconds: tickerTick(nowSeconds()).secondsRemaining,
  }));
  if (state.secret !== active) {
    setState({ secret: active, code: null, seconds: tickerTick(nowSeconds()).secondsRemaining });
  }

  useEffect(() => {
    if (!active) return;
    let running = true;
    let lastCounter: number | null = null;
    const tick = () => {
      const s = nowSeconds();
      const { counter, secondsRemaining } = tickerTick(s);
      setState((prev) => (prev.secret === active ? { ...prev, seconds: secondsRemaining } : prev));
      if (counter === lastCounter) return;
      lastCounter = counter;
      totpCode(active, { atUnixSeconds: s }).then(
        (code) =>
          running && setState((prev) => (prev.secret === active ? { ...prev, code } : prev)),
        () =>
          running && setState((prev) => (prev.secret === active ? { ...prev, code: null } : prev)),
      );
    };
    tick();
    const timer = setInterval(tick, 1000);
    return () => {
      running = false;
      clearInterval(timer);
    };
  }, [active]);

  return {
    code: state.secret === active ? state.code : null,
    secondsRemaining: state.seconds,
    periodSeconds: TOTP_PERIOD_SECONDS,
  };
}
