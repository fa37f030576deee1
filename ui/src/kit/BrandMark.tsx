import { classNames } from './classNames';

export interface BrandMarkProps {
  width?: number;
  height?: number;
  className?: string;
}

// The keyhole: a circle over a stem that widens downwards, drawn as one outline.
const KEYHOLE = 'M13 56 L18 34.65 A14 14 0 1 1 30 34.65 L35 56 Z';
// The smaller keyhole cut out of it (even-odd fill) when the mark is large enough to show it.
const KEYHOLE_CUT = 'M21.5 45 L22 26.58 A5 5 0 1 1 26 26.58 L26.5 45 Z';

/** Below this drawn size the cut-out would blur into a smudge, so the shape stays solid. */
export const BRAND_MARK_CUTOUT_MIN_SIZE = 24;

/** The product's mark: a teal keyhole with two strokes beside it. Decorative. */
export function BrandMark({ width, height, className }: BrandMarkProps) {
  const size = width ?? height ?? 24;
  const withCutout = size >= BRAND_MARK_CUTOUT_MIN_SIZE;
  return (
    <svg
      className={classNames('kit-brand-mark', className)}
      width={size}
      height={size}
      viewBox="0 0 64 64"
      aria-hidden="true"
      focusable="false"
      data-cutout={withCutout}
    >
      <path
        className="kit-brand-mark__shape"
        fillRule="evenodd"
        clipRule="evenodd"
        d={withCutout ? `${KEYHOLE} ${KEYHOLE_CUT}` : KEYHOLE}
      />
      <g className="kit-brand-mark__stroke" strokeWidth={7} strokeLinecap="round" fill="none">
        <line x1={46.5} y1={14} x2={46.5} y2={50} />
        <line x1={57} y1={24} x2={57} y2={40} />
      </g>
    </svg>
  );
}
