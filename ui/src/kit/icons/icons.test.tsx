import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ICONS } from './icons';

describe('line icons', () => {
  const entries = Object.entries(ICONS);

  it('has the 39 icons of the set, each with its own drawing', () => {
    expect(entries).toHaveLength(39);
    const drawings = entries.map(([, Glyph]) => render(<Glyph />).container.innerHTML);
    const bodies = drawings.map((html) => html.replace(/^<svg[^>]*>/, ''));
    expect(new Set(bodies).size).toBe(39);
  });

  it.each(entries)('%s is an unfilled 24 × 24 line drawing 1.75 wide', (_, Glyph) => {
    const { container } = render(<Glyph />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('viewBox', '0 0 24 24');
    expect(svg).toHaveAttribute('fill', 'none');
    expect(svg).toHaveAttribute('stroke', 'currentColor');
    expect(svg).toHaveAttribute('stroke-width', '1.75');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
    expect(svg.children.length).toBeGreaterThan(0);
    const ownWidths = [...svg.querySelectorAll('[stroke-width]')].map((node) =>
      node.getAttribute('stroke-width'),
    );
    // Only the server's two status lights are heavier.
    expect(ownWidths).toEqual(Glyph === ICONS.server ? ['2.5'] : []);
  });

  it('takes its size and colour from the caller and can be named', () => {
    const Glyph = ICONS.lock;
    const { container } = render(<Glyph size={16} color="#f87171" aria-label="Locked" />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('width', '16');
    expect(svg).toHaveAttribute('height', '16');
    expect(svg).toHaveAttribute('stroke', '#f87171');
    expect(svg).toHaveAttribute('role', 'img');
    expect(svg).not.toHaveAttribute('aria-hidden');
  });
});
