import { useId, type ReactNode, type Ref, type TextareaHTMLAttributes } from 'react';
import { FieldFrame, fieldDescription, hasContent } from './FieldFrame';

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  label?: ReactNode;
  error?: ReactNode;
  helper?: ReactNode;
  ref?: Ref<HTMLTextAreaElement>;
}

/** The multi-line counterpart of TextField: 4 rows unless told otherwise, resizable vertically. */
export function TextArea({
  label,
  error,
  helper,
  id,
  className,
  rows = 4,
  ...rest
}: TextAreaProps) {
  const generatedId = useId();
  const inputId = id ?? generatedId;
  const described = fieldDescription(inputId, error, helper, rest['aria-describedby']);
  return (
    <FieldFrame inputId={inputId} label={label} error={error} helper={helper} className={className}>
      <textarea
        id={inputId}
        rows={rows}
        className="kit-field__input"
        {...rest}
        aria-invalid={hasContent(error) ? true : rest['aria-invalid']}
        aria-describedby={described}
      />
    </FieldFrame>
  );
}
