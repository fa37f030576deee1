import { useId } from 'react';
import { RefreshIcon, StrengthMeter, TextArea, TextField } from '@/kit';
import { generatePassword } from '../generator';
import { type FieldDefinition, fieldText, type ItemPayload, itemTypeInfo } from '../items';

// Keep browser and password-manager autofill, auto-correction and capitals out of every control.
const QUIET = {
  autoCorrect: 'off',
  autoCapitalize: 'off',
  spellCheck: false,
  'data-lpignore': 'true',
  'data-1p-ignore': 'true',
  'data-form-type': 'other',
} as const;

interface ItemFormFieldsProps {
  type: string;
  values: ItemPayload;
  onChange: (key: string, value: string) => void;
  disabled?: boolean;
}

function PasswordField({
  field,
  value,
  onChange,
  disabled,
}: {
  field: FieldDefinition;
  value: string;
  onChange: (v: string) => void;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <div>
      <div className="vault-form__label-row">
        <label htmlFor={id} className="kit-field__label">
          {field.label}
        </label>
        <button
          type="button"
          className="kit-button kit-button--ghost kit-button--sm"
          disabled={disabled}
          onClick={() => onChange(generatePassword())}
        >
          <RefreshIcon size={14} />
          Generate
        </button>
      </div>
      <TextField
        id={id}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        autoComplete="off"
        disabled={disabled}
        {...QUIET}
      />
      {value !== '' && <StrengthMeter password={value} />}
    </div>
  );
}

/** One control per field definition of the type, in order. */
export function ItemFormFields({ type, values, onChange, disabled }: ItemFormFieldsProps) {
  return (
    <>
      {itemTypeInfo(type).fields.map((field) => {
        const value = fieldText(values, field.key);
        const set = (next: string) => onChange(field.key, next);
        if (field.kind === 'textarea') {
          return (
            <TextArea
              key={field.key}
              label={field.label}
              rows={4}
              value={value}
              onChange={(e) => set(e.target.value)}
              autoComplete="off"
              disabled={disabled}
              {...QUIET}
            />
          );
        }
        if (field.key === 'password') {
          return (
            <PasswordField
              key={field.key}
              field={field}
              value={value}
              onChange={set}
              disabled={disabled}
            />
          );
        }
        const masked = field.kind === 'password';
        return (
          <TextField
            key={field.key}
            label={field.label}
            type={masked ? 'password' : 'text'}
            value={value}
            required={field.required}
            onChange={(e) => set(e.target.value)}
            autoComplete={masked ? 'new-password' : 'off'}
            disabled={disabled}
            {...QUIET}
          />
        );
      })}
    </>
  );
}
