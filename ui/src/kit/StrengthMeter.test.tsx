import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { StrengthMeter } from './StrengthMeter';

function segments() {
  return screen.getAllByTestId('strength-segment').map((segment) => ({
    filled: segment.dataset.filled === 'true',
    colour: /kit-strength__segment--(\w+)/.exec(segment.className)?.[1] ?? null,
  }));
}

describe('StrengthMeter', () => {
  it.each([
    ['', 0, null, 'Enter a master password.'],
    ['abc', 1, 'danger', 'Very weak'],
    ['kitchen', 2, 'danger', 'Weak'],
    ['kitchensink', 3, 'warning', 'Fair'],
    ['aB3$eF6&hJ9*', 4, 'accent', 'Strong'],
    ['aB3$eF6&hJ9*k', 5, 'success', 'Very strong'],
  ])('%j fills %i of 5 segments in %s, captioned %j', (password, filled, colour, caption) => {
    render(<StrengthMeter password={password} />);
    expect(segments()).toEqual(
      Array.from({ length: 5 }, (_, index) =>
        index < filled ? { filled: true, colour } : { filled: false, colour: null },
      ),
    );
    expect(screen.getByText(caption)).toHaveAttribute('aria-live', 'polite');
  });

  it('uses the caller’s empty-state text and labels', () => {
    const { rerender } = render(
      <StrengthMeter password="" emptyText="Type a password." labels={{ fair: 'Okay' }} />,
    );
    expect(screen.getByText('Type a password.')).toBeInTheDocument();
    rerender(
      <StrengthMeter
        password="kitchensink"
        emptyText="Type a password."
        labels={{ fair: 'Okay' }}
      />,
    );
    expect(screen.getByText('Okay')).toBeInTheDocument();
  });
});
