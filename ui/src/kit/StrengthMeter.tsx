import { classNames } from './classNames';
import { estimateStrength, type StrengthLabels, type StrengthScore } from './strength';

export interface StrengthMeterProps {
  password: string;
  labels?: Partial<StrengthLabels>;
  /** Caption while the password is empty. */
  emptyText?: string;
  className?: string;
}

const SEGMENTS = 5;

const SCORE_COLOUR: Record<StrengthScore, string> = {
  0: 'danger',
  1: 'danger',
  2: 'warning',
  3: 'accent',
  4: 'success',
};

/** Five segments filled up to the score, in the score's colour, with its label under them. */
export function StrengthMeter({
  password,
  labels,
  emptyText = 'Enter a master password.',
  className,
}: StrengthMeterProps) {
  const empty = password === '';
  const { score, label } = estimateStrength(password, labels);
  const filled = empty ? 0 : score + 1;
  return (
    <div className={classNames('kit-strength', className)} data-score={empty ? undefined : score}>
      <div className="kit-strength__segments" aria-hidden="true">
        {Array.from({ length: SEGMENTS }, (_, index) => (
          <span
            key={index}
            data-testid="strength-segment"
            data-filled={index < filled}
            className={classNames(
              'kit-strength__segment',
              index < filled && `kit-strength__segment--${SCORE_COLOUR[score]}`,
            )}
          />
        ))}
      </div>
      <p className="kit-strength__caption" aria-live="polite">
        {empty ? emptyText : label}
      </p>
    </div>
  );
}
