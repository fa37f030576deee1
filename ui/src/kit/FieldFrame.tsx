import type { ReactNode } from 'react';
import { classNames } from './classNames';

interface FieldFrameProps {
  inputId: string;
  label?: ReactNode;
  error?: ReactNode;
  helper?: ReactNode;
  className?: string | undefined;
  children: ReactNode;
}

export function hasContent(node: ReactNode): boolean {
  return node !== undefined && node !== null && node !== false && node !== '';
}

/** The id of the line under a field, which describes its input. */
export function noteId(inputId: string): string {
  return `${inputId}-note`;
}

/** The input's aria-describedby: the line under it (if any) plus what the caller passed. */
export function fieldDescription(
  inputId: string,
  error: ReactNode,
  helper: ReactNode,
  callerDescribedBy: string | undefined,
): string | undefined {
  const ids = [callerDescribedBy, hasContent(error) || hasContent(helper) ? noteId(inputId) : null];
  const joined = ids.filter(Boolean).join(' ');
  return joined || undefined;
}

/** Label above, input, then either the error or the helper text under it. */
export function FieldFrame({
  inputId,
  label,
  error,
  helper,
  className,
  children,
}: FieldFrameProps) {
  return (
    <div className={classNames('kit-field', className)}>
      {hasContent(label) && (
        <label className="kit-field__label" htmlFor={inputId}>
          {label}
        </label>
      )}
      {children}
      {hasContent(error) ? (
        <p id={noteId(inputId)} className="kit-field__error">
          {error}
        </p>
      ) : hasContent(helper) ? (
        <p id={noteId(inputId)} className="kit-field__helper">
          {helper}
        </p>
      ) : null}
    </div>
  );
}
