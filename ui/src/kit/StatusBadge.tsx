import type { ReactNode } from 'react';
import { classNames } from './classNames';

export type BadgeStatus = 'locked' | 'unlocked';
export type BadgeTone = 'neutral' | 'accent' | 'warning' | 'danger' | 'success';

export interface StatusBadgeProps {
  /** `locked` reads "Locked" in neutral, `unlocked` reads "Unlocked" in the accent colour. */
  status?: BadgeStatus;
  /** Replaces the status's label. */
  label?: ReactNode;
  /** Overrides the status's colour; badges without a status are neutral by default. */
  tone?: BadgeTone;
  className?: string;
}

const STATUS: Record<BadgeStatus, { label: string; tone: BadgeTone }> = {
  locked: { label: 'Locked', tone: 'neutral' },
  unlocked: { label: 'Unlocked', tone: 'accent' },
};

/** A pill with a coloured dot and a short label. */
export function StatusBadge({ status, label, tone, className }: StatusBadgeProps) {
  const preset = status ? STATUS[status] : undefined;
  const shownTone = tone ?? preset?.tone ?? 'neutral';
  return (
    <span
      className={classNames('kit-badge', `kit-badge--${shownTone}`, className)}
      data-tone={shownTone}
    >
      <span className="kit-badge__dot" aria-hidden="true" />
      {label ?? preset?.label}
    </span>
  );
}
