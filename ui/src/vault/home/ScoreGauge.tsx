import { useChartColors, useReducedMotion } from '@/kit';
import { useAnimatedNumber } from '../items';

export type ScoreRating = 'fantastic' | 'good' | 'weak' | 'atRisk';

const RATING_LABELS: Record<ScoreRating, string> = {
  fantastic: 'Fantastic',
  good: 'Good',
  weak: 'Weak',
  atRisk: 'At risk',
};

export function clampScore(score: number): number {
  return Math.min(1000, Math.max(0, Math.round(score)));
}

export function scoreRating(score: number): ScoreRating {
  const s = clampScore(score);
  if (s >= 900) return 'fantastic';
  if (s >= 700) return 'good';
  if (s >= 400) return 'weak';
  return 'atRisk';
}

export function ratingLabel(score: number): string {
  return RATING_LABELS[scoreRating(score)];
}

/** A ring over a 0–1000 score starting at 9 o'clock, with the number and rating in its middle. */
export function ScoreGauge({ score, size = 180 }: { score: number; size?: number }) {
  const colors = useChartColors();
  const reducedMotion = useReducedMotion();
  const target = clampScore(score);
  const ring = useAnimatedNumber(target, 600, reducedMotion);
  const number = Math.round(useAnimatedNumber(target, 700, reducedMotion));
  const rating = scoreRating(target);
  const color =
    rating === 'atRisk' ? colors.danger : rating === 'weak' ? colors.warning : colors.teal;

  // The hole is 78 % of the diameter: the stroke spans the outer 11 %.
  const stroke = size * 0.11;
  const radius = size / 2 - stroke / 2;
  const circumference = 2 * Math.PI * radius;
  const filled = (ring / 1000) * circumference;
  return (
    <div
      className="vault-gauge"
      style={{ width: size, height: size }}
      role="img"
      aria-label={`Security score ${target} of 1000, ${RATING_LABELS[rating]}`}
    >
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          stroke={colors.track}
          strokeWidth={stroke}
        />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeDasharray={`${filled} ${circumference}`}
          transform={`rotate(180 ${size / 2} ${size / 2})`}
        />
      </svg>
      <div className="vault-gauge__centre" aria-hidden="true">
        <span
          className="vault-gauge__number"
          style={{ fontSize: Math.max(20, Math.round(size * 0.24)) }}
        >
          {number}
        </span>
        <span
          className="vault-gauge__rating"
          style={{ color, fontSize: Math.max(11, Math.round(size * 0.09)) }}
        >
          {RATING_LABELS[rating].toUpperCase()}
        </span>
      </div>
    </div>
  );
}
