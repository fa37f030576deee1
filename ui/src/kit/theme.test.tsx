import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CHART_COLORS, useChartColors, useTheme } from './theme';
import { useReducedMotion } from './useReducedMotion';

function ThemeProbe() {
  const theme = useTheme();
  const colors = useChartColors();
  return <p>{`${theme} ${colors.track}`}</p>;
}

describe('theme watcher', () => {
  afterEach(() => {
    document.documentElement.removeAttribute('data-theme');
  });

  it('gives the light chart colours without a data-theme attribute and follows changes', async () => {
    render(<ThemeProbe />);
    expect(screen.getByText(`light ${CHART_COLORS.light.track}`)).toBeInTheDocument();

    document.documentElement.setAttribute('data-theme', 'dark');
    expect(await screen.findByText(`dark ${CHART_COLORS.dark.track}`)).toBeInTheDocument();

    document.documentElement.setAttribute('data-theme', 'sepia');
    expect(await screen.findByText(`light ${CHART_COLORS.light.track}`)).toBeInTheDocument();
  });

  it('starts dark on a page whose root says so', () => {
    document.documentElement.setAttribute('data-theme', 'dark');
    render(<ThemeProbe />);
    expect(screen.getByText(`dark ${CHART_COLORS.dark.track}`)).toBeInTheDocument();
  });
});

describe('reduced-motion watcher', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function MotionProbe() {
    return <p>{useReducedMotion() ? 'still' : 'moving'}</p>;
  }

  it('reads the system preference at start and follows it', () => {
    // jsdom has no media queries: a minimal stand-in that can change its answer.
    const listeners = new Set<() => void>();
    const query = {
      matches: true,
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    };
    const matchMedia = vi.fn(() => query);
    vi.stubGlobal('matchMedia', matchMedia);

    const { unmount } = render(<MotionProbe />);
    expect(matchMedia).toHaveBeenCalledWith('(prefers-reduced-motion: reduce)');
    expect(screen.getByText('still')).toBeInTheDocument();

    act(() => {
      query.matches = false;
      listeners.forEach((listener) => listener());
    });
    expect(screen.getByText('moving')).toBeInTheDocument();
    unmount();
    expect(listeners.size).toBe(0);
  });

  it('means no preference where media queries are missing', () => {
    vi.stubGlobal('matchMedia', undefined);
    render(<MotionProbe />);
    expect(screen.getByText('moving')).toBeInTheDocument();
  });
});
