import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { totpCode } from '@/crypto';
import { useTotpTicker } from './useTotpTicker';

const SECRET = 'JBSWY3DPEHPK3PXP';
const OTHER = 'GEZDGNBVGY3TQOJQ';
/**
 * Waits, on real time, for the code's WebCrypto work to land. vi.waitFor would advance the faked
 * clock while polling and could carry the test into the next 30-second window.
 */
async function until(check: () => void, timeoutMs = 15_000) {
  const started = performance.now();
  for (;;) {
    try {
      check();
      return;
    } catch (error) {
      if (performance.now() - started > timeoutMs) throw error;
    }
    await act(() => new Promise<void>((resolve) => setTimeout(resolve, 10)));
  }
}

function Probe({ secret }: { secret: string }) {
  const { code, secondsRemaining } = useTotpTicker(secret);
  return <output>{`${secondsRemaining}s ${code ?? 'none'}`}</output>;
}

/** Gives pending WebCrypto work a moment on real time. */
async function settle() {
  for (let i = 0; i < 5; i++)
    await act(() => new Promise<void>((resolve) => setTimeout(resolve, 20)));
}

describe('useTotpTicker', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  });
  afterEach(() => vi.useRealTimers());

  it('shows 1s at second 59 and starts a new window with a new code at second 60', async () => {
    vi.setSystemTime(59_000);
    render(<Probe secret={SECRET} />);
    const first = await totpCode(SECRET, { atUnixSeconds: 59 });
    await until(() => expect(screen.getByRole('status')).toHaveTextContent(`1s ${first}`));

    act(() => vi.advanceTimersByTime(1000));
    const second = await totpCode(SECRET, { atUnixSeconds: 60 });
    expect(second).not.toBe(first);
    await until(() => expect(screen.getByRole('status')).toHaveTextContent(`30s ${second}`));
  });

  it('starts afresh when the secret changes and has no code for a secret that gives none', async () => {
    vi.setSystemTime(1_000_000_000);
    const { rerender } = render(<Probe secret={SECRET} />);
    await until(() => expect(screen.getByRole('status')).not.toHaveTextContent('none'));
    rerender(<Probe secret={OTHER} />);
    const expected = await totpCode(OTHER, { atUnixSeconds: 1_000_000 });
    await until(() => expect(screen.getByRole('status')).toHaveTextContent(expected));
    // The old code is dropped at once; a secret without base32 characters never gives one.
    rerender(<Probe secret="!!!" />);
    expect(screen.getByRole('status')).toHaveTextContent('none');
    await settle();
    expect(screen.getByRole('status')).toHaveTextContent('none');
  });
});
