import type { ReactNode } from 'react';
import { Card } from './Card';
import { classNames } from './classNames';

export type StatTone = 'default' | 'warning' | 'danger' | 'success';

export interface StatCardProps {
  label: ReactNode;
  value: ReactNode;
  tone?: StatTone;
  className?: string;
}

/** A card with a small label over a large figure coloured by its tone. */
export function StatCard({ label, value, tone = 'default', className }: StatCardProps) {
  return (
    <Card className={className}>
      <p className="kit-stat__label">{label}</p>
      <p
        className={classNames('kit-stat__value', tone !== 'default' && `kit-stat__value--${tone}`)}
        data-tone={tone}
      >
        {value}
      </p>
    </Card>
  );
}
