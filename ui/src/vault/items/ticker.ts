// Timing rules of the one-time-code ticker, kept apart from React so they can be tested alone.

export const TOTP_PERIOD_SECONDS = 30;

export interface TickerTick {
  counter: number;
  secondsRemaining: number;
}

/** At Unix second 59 one second is left; at 60 a new window begins with 30. */
export function tickerTick(unixSeconds: number): TickerTick {
  const s = Math.floor(unixSeconds);
  return {
    counter: Math.floor(s / TOTP_PERIOD_SECONDS),
    secondsRemaining: TOTP_PERIOD_SECONDS - (s % TOTP_PERIOD_SECONDS),
  };
}
