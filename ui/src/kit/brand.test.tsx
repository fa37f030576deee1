import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BrandMark } from './BrandMark';
import { Wordmark } from './Wordmark';

function drawnMark(props: Parameters<typeof BrandMark>[0]) {
  const { container } = render(<BrandMark {...props} />);
  const svg = container.querySelector('svg')!;
  const shape = svg.querySelector('path')!;
  return {
    svg,
    size: svg.getAttribute('width'),
    // Each subpath starts with a move: two means the keyhole is cut out of the shape.
    subpaths: (shape.getAttribute('d')!.match(/M/g) ?? []).length,
    fillRule: shape.getAttribute('fill-rule'),
  };
}

describe('BrandMark', () => {
  it.each([
    [{ width: 22 }, '22', 1],
    [{ width: 23.9 }, '23.9', 1],
    [{ width: 24 }, '24', 2],
    [{ width: 44 }, '44', 2],
    [{ height: 16 }, '16', 1],
    [{ width: 44, height: 16 }, '44', 2],
    [{}, '24', 2],
  ])('%j is drawn at %s px with %i subpath(s)', (props, size, subpaths) => {
    const mark = drawnMark(props);
    expect(mark.size).toBe(size);
    expect(mark.svg).toHaveAttribute('height', size);
    expect(mark.subpaths).toBe(subpaths);
  });

  it('is a decorative 64-unit mark: an even-odd keyhole and two round strokes 7 wide', () => {
    const { svg, fillRule } = drawnMark({ width: 44 });
    expect(svg).toHaveAttribute('viewBox', '0 0 64 64');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
    expect(fillRule).toBe('evenodd');
    const strokes = svg.querySelector('g')!;
    expect(strokes).toHaveAttribute('stroke-width', '7');
    expect(strokes).toHaveAttribute('stroke-linecap', 'round');
    expect(strokes.querySelectorAll('line')).toHaveLength(2);
  });
});

describe('Wordmark', () => {
  it('reads as the product name with part of it in teal', () => {
    const { container } = render(<Wordmark size={30} />);
    expect(container.firstElementChild).toHaveTextContent(/^Orvelle$/);
    expect(container.querySelector('.kit-wordmark__accent')?.textContent).toBe('elle');
    expect(screen.getByText(/Orv/)).toHaveStyle({ fontSize: '30px' });
  });
});
