import type { ReactNode, SVGProps } from 'react';
import { classNames } from '../classNames';

export const ICON_STROKE_WIDTH = 1.75;

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'color' | 'ref'> {
  /** Drawn width and height in px. */
  size?: number;
  /** Stroke colour; the current text colour by default. */
  color?: string;
}

/**
 * The frame of every line icon: a 24 × 24 view box, no fill, round strokes 1.75 wide. An icon
 * is decorative unless the caller names it with aria-label.
 */
export function Icon({
  size = 20,
  color = 'currentColor',
  className,
  children,
  ...rest
}: IconProps & { children: ReactNode }) {
  const named = rest['aria-label'] !== undefined || rest['aria-labelledby'] !== undefined;
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={ICON_STROKE_WIDTH}
      strokeLinecap="round"
      strokeLinejoin="round"
      focusable="false"
      role={named ? 'img' : undefined}
      aria-hidden={named ? undefined : true}
      className={classNames('kit-icon', className)}
      {...rest}
    >
      {children}
    </svg>
  );
}
