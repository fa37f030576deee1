import { useId, type InputHTMLAttributes, type ReactNode, type Ref } from 'react';
import { FieldFrame, fieldDescription, hasContent } from './FieldFrame';

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: ReactNode;
  /** Shown in danger under the input; marks the input invalid. */
  error?: ReactNode;
  /** Shown under the input when there is no error. */
  helper?: ReactNode;
  ref?: Ref<HTMLInputElement>;
}

/** A labelled single-line input with an error or helper line under it. */
export function TextField({ label, error, helper, id, className, ...rest }: TextFieldProps) {
  const generatedId = useId();
  const inputId = id ?? generatedId;
  const described = fieldDescription(inputId, error, helper, rest['aria-describedby']);
  return (
    <FieldFrame inputId={inputId} label={label} error={error} helper={helper} className={className}>
      <input
        id={inputId}
        className="kit-field__input"
        {...rest}
        aria-invalid={hasContent(error) ? true : rest['aria-invalid']}
        aria-describedby={described}
      />
    </FieldFrame>
  );
}
