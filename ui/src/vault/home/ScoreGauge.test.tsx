import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { clampScore, ScoreGauge, scoreRating } from './ScoreGauge';

describe('score gauge', () => {
  it.each([
    [1000, 'fantastic'],
    [900, 'fantastic'],
    [899.6, 'fantastic'],
    [899, 'good'],
    [700, 'good'],
    [699, 'weak'],
    [400, 'weak'],
    [399, 'atRisk'],
    [-5, 'atRisk'],
  ])('%d is %s', (score, rating) => expect(scoreRating(score)).toBe(rating));

  it('clamps to 0..1000', () => {
    expect(clampScore(1200)).toBe(1000);
    expect(clampScore(-1)).toBe(0);
  });

  it('shows the number and the rating in upper case, sized from the gauge', () => {
    render(<ScoreGauge score={500} size={104} />);
    expect(screen.getByRole('img', { name: /Security score 500/ })).toBeInTheDocument();
    expect(screen.getByText('500')).toHaveStyle({ fontSize: '25px' });
    expect(screen.getByText('WEAK')).toHaveStyle({ fontSize: '11px' });
  });

  it('counts from the value shown before to the new one', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    try {
      const { rerender } = render(<ScoreGauge score={1000} size={104} />);
      rerender(<ScoreGauge score={330} size={104} />);
      act(() => vi.advanceTimersByTime(100));
      const midway = Number(screen.getByText(/^\d+$/).textContent);
      expect(midway).toBeLessThan(1000);
      expect(midway).toBeGreaterThan(330);
      act(() => vi.advanceTimersByTime(700));
      expect(screen.getByText('330')).toBeInTheDocument();
      expect(screen.getByText('AT RISK')).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });
});
