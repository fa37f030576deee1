import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HiddenValue } from './HiddenValue';

function visible(container: HTMLElement) {
  return container.querySelector('[aria-hidden="true"]')!.textContent ?? '';
}

function preferReducedMotion(reduce: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: reduce && query.includes('reduce'),
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

describe('HiddenValue', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('shows a hex scramble of the same length, keeping spaces, and hides the value from readers', () => {
    const { container } = render(<HiddenValue value="123 456" revealed={false} />);
    expect(visible(container)).toMatch(/^[0-9A-F]{3} [0-9A-F]{3}$/);
    expect(screen.getByText('Value hidden')).toBeInTheDocument();
    expect(container).not.toHaveTextContent('123 456');
  });

  it('settles into the value within 500 ms when revealed, and again after hiding', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const { container, rerender } = render(
      <HiddenValue value="s3cret-password" revealed={false} />,
    );
    for (let run = 0; run < 2; run++) {
      rerender(<HiddenValue value="s3cret-password" revealed />);
      expect(
        screen.getByText('s3cret-password', { selector: '.visually-hidden' }),
      ).toBeInTheDocument();
      expect(visible(container)).toHaveLength('s3cret-password'.length);
      act(() => vi.advanceTimersByTime(520));
      expect(visible(container)).toBe('s3cret-password');
      rerender(<HiddenValue value="s3cret-password" revealed={false} />);
      expect(visible(container)).not.toBe('s3cret-password');
    }
  });

  it('shows the value at once with reduced motion or when it changes while revealed', () => {
    preferReducedMotion(true);
    const { container, rerender } = render(<HiddenValue value="abc" revealed={false} />);
    rerender(<HiddenValue value="abc" revealed />);
    expect(visible(container)).toBe('abc');
    preferReducedMotion(false);
    rerender(<HiddenValue value="xyz" revealed />);
    expect(visible(container)).toBe('xyz');
  });
});
