import type { ReactNode } from 'react';
import { ChevronRightIcon } from './icons';

export interface LinkRowProps {
  /** A 16 px icon before the label. */
  icon: ReactNode;
  label: ReactNode;
  description?: ReactNode;
  onClick(): void;
}

/** A full-width button that leads somewhere: icon, label, optional description and a chevron. */
export function LinkRow({ icon, label, description, onClick }: LinkRowProps) {
  return (
    <button type="button" className="kit-link-row" onClick={onClick}>
      <span className="kit-link-row__icon" aria-hidden="true">
        {icon}
      </span>
      <span className="kit-link-row__text">
        <span className="kit-link-row__label">{label}</span>
        {description !== undefined && (
          <span className="kit-link-row__description">{description}</span>
        )}
      </span>
      <ChevronRightIcon className="kit-link-row__chevron" aria-hidden="true" />
    </button>
  );
}
