import { ACCESS_LEVELS } from './accessLevels';

interface AccessSelectProps {
  label: string;
  value: string;
  disabled?: boolean;
  onChange(level: string): void;
}

/** A drop-down of the access levels. */
export function AccessSelect({ label, value, disabled, onChange }: AccessSelectProps) {
  return (
    <select
      className="kit-field__input"
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
    >
      {ACCESS_LEVELS.map((level) => (
        <option key={level.value} value={level.value}>
          {level.label}
        </option>
      ))}
    </select>
  );
}
