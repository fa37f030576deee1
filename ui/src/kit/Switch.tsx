import { classNames } from './classNames';

export interface SwitchProps {
  checked: boolean;
  /** Asked for the opposite of `checked`; the switch keeps no state of its own. */
  onChange(next: boolean): void;
  /** The accessible name. */
  label: string;
  disabled?: boolean;
  className?: string;
}

/** An on/off switch: a rounded track with a knob, announced as a switch with its state. */
export function Switch({ checked, onChange, label, disabled, className }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={classNames('kit-switch', checked && 'kit-switch--on', className)}
      onClick={() => onChange(!checked)}
    >
      <span className="kit-switch__knob" aria-hidden="true" />
    </button>
  );
}
