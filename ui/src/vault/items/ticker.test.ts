import { describe, expect, it } from 'vitest';
import { tickerTick } from './ticker';

describe('tickerTick', () => {
  it.each([
    [0, 0, 30],
    [29, 0, 1],
    [59, 1, 1],
    [60, 2, 30],
    [60.9, 2, 30],
  ])('second %d: counter %d, %ds left', (s, counter, left) => {
    expect(tickerTick(s)).toEqual({ counter, secondsRemaining: left });
  });
});
