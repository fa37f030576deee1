// Simplified marks of the known brands, drawn on a 24-unit grid. `ink` is the colour of
// single-colour marks (white, unless the brand's background is white or a gradient).
import type { ReactElement } from 'react';
import type { BrandId } from './brands';

type Glyph = (ink: string) => ReactElement;

const letter = (
  text: string,
  color: string,
  size: number,
  family = 'Arial',
  weight = 700,
  y = 17,
) => (
  <text
    x="12"
    y={y}
    textAnchor="middle"
    fontFamily={family}
    fontWeight={weight}
    fontSize={size}
    fill={color}
  >
    {text}
  </text>
);

const GLYPHS: Record<BrandId, Glyph> = {
  github: (ink) => (
    <g fill="none" stroke={ink} strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
      <path d="M9 19c-4 1.2-4-2-6-2.5M15 21v-3.5a3 3 0 0 0-.9-2.4c3-.3 6-1.5 6-6.6a5 5 0 0 0-1.4-3.6 4.6 4.6 0 0 0-.1-3.6s-1.1-.3-3.6 1.4a12.4 12.4 0 0 0-6.5 0C6 1 4.9 1.3 4.9 1.3a4.6 4.6 0 0 0-.1 3.6A5 5 0 0 0 3.4 8.5c0 5.1 3 6.3 6 6.6a3 3 0 0 0-.9 2.3V21" />
    </g>
  ),
  gitlab: (ink) => <path d="M12 21 3 13.5 5.5 4l2.5 7h8l2.5-7L21 13.5z" fill={ink} />,
  linkedin: (ink) => letter('in', ink, 14),
  google: () => letter('G', '#4285F4', 15),
  microsoft: () => (
    <g>
      <rect x="3" y="3" width="8.5" height="8.5" fill="#F25022" />
      <rect x="12.5" y="3" width="8.5" height="8.5" fill="#7FBA00" />
      <rect x="3" y="12.5" width="8.5" height="8.5" fill="#00A4EF" />
      <rect x="12.5" y="12.5" width="8.5" height="8.5" fill="#FFB900" />
    </g>
  ),
  apple: (ink) => (
    <g fill={ink}>
      <path d="M16.5 13c0-2.6 2.1-3.8 2.2-3.9a4.8 4.8 0 0 0-3.8-2c-1.6-.2-3.1.9-3.9.9s-2-.9-3.4-.9A5 5 0 0 0 3.4 9.7c-1.8 3.1-.5 7.7 1.3 10.2.9 1.2 1.9 2.6 3.2 2.5s1.8-.8 3.3-.8 2 .8 3.3.8 2.2-1.3 3-2.5a10 10 0 0 0 1.4-2.8 4.3 4.3 0 0 1-2.4-4.1z" />
      <path d="M14 5.3A4.3 4.3 0 0 0 15 2a4.4 4.4 0 0 0-2.9 1.5 4.1 4.1 0 0 0-1 3.1A3.6 3.6 0 0 0 14 5.3z" />
    </g>
  ),
  amazon: (ink) => (
    <g>
      {letter('a', ink, 12, 'Arial', 700, 14)}
      <path
        d="M5 17c4 2.5 10 2.5 14 0"
        fill="none"
        stroke="#FF9900"
        strokeWidth="1.8"
        strokeLinecap="round"
      />
    </g>
  ),
  facebook: (ink) => (
    <path
      d="M13.5 21v-7.5H16l.4-3H13.5V8.7c0-.9.3-1.5 1.5-1.5h1.6V4.5a21 21 0 0 0-2.3-.1c-2.3 0-3.8 1.4-3.8 3.9v2.2H8v3h2.5V21z"
      fill={ink}
    />
  ),
  x: (ink) => (
    <g stroke={ink} strokeWidth="2" strokeLinecap="round">
      <path d="M5 4l14 16M19 4 5 20" />
    </g>
  ),
  netflix: () => letter('N', '#E50914', 15, 'Georgia', 800),
  slack: () => (
    <g strokeWidth="3" strokeLinecap="round">
      <path d="M9.5 4v7" stroke="#36C5F0" />
      <path d="M20 9.5h-7" stroke="#2EB67D" />
      <path d="M14.5 20v-7" stroke="#ECB22E" />
      <path d="M4 14.5h7" stroke="#E01E5A" />
    </g>
  ),
  dropbox: (ink) => (
    <g fill={ink}>
      <path d="M7 3 2 6.3l5 3.2 5-3.2zM17 3l-5 3.3 5 3.2 5-3.2zM2 12.7 7 16l5-3.3-5-3.2zM17 9.5l-5 3.2 5 3.3 5-3.3zM7 17.2l5 3.3 5-3.3-5-3.2z" />
    </g>
  ),
  spotify: () => (
    <g fill="none" stroke="#03110a" strokeWidth="2" strokeLinecap="round">
      <path d="M5.5 9c4.5-1.4 9-1 13 1" />
      <path d="M6.5 12.5c3.8-1 7.2-.7 10.5 1" />
      <path d="M7.5 15.8c2.8-.7 5.4-.5 7.8.8" />
    </g>
  ),
  instagram: () => (
    <g fill="none" stroke="#ffffff" strokeWidth="1.8">
      <rect x="4" y="4" width="16" height="16" rx="4.5" />
      <circle cx="12" cy="12" r="3.8" />
      <circle cx="16.8" cy="7.2" r="0.6" fill="#ffffff" />
    </g>
  ),
  discord: (ink) => (
    <g fill="none" stroke={ink} strokeWidth="1.8" strokeLinecap="round">
      <path d="M8 15.5c2.5 1.3 5.5 1.3 8 0" />
      <circle cx="9" cy="11.5" r="1.2" fill={ink} />
      <circle cx="15" cy="11.5" r="1.2" fill={ink} />
    </g>
  ),
  paypal: () => letter('P', '#009CDE', 14, 'Arial', 800),
};

export function BrandGlyph({ brand, ink, size }: { brand: BrandId; ink: string; size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      {GLYPHS[brand](ink)}
    </svg>
  );
}
