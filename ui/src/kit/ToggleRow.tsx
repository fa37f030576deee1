import { Switch } from './Switch';

export interface ToggleRowProps {
  label: string;
  checked: boolean;
  onChange(next: boolean): void;
  disabled?: boolean;
}

/** A label on the start side and a switch of the same name at the end. */
export function ToggleRow({ label, checked, onChange, disabled }: ToggleRowProps) {
  return (
    <div className="kit-toggle-row">
      <span className="kit-toggle-row__label">{label}</span>
      <Switch label={label} checked={checked} onChange={onChange} disabled={disabled} />
    </div>
  );
}
