import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';
import { classNames } from './classNames';

export type ButtonVariant = 'primary' | 'secondary' | 'danger' | 'ghost';
export type ButtonSize = 'sm' | 'md';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** Drawn before the label, 8 px from it. */
  icon?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

/**
 * The kit's button. It is `type="button"` unless told otherwise, so a button inside a form
 * submits only when it is meant to.
 */
export function Button({
  variant = 'primary',
  size = 'md',
  icon,
  className,
  type = 'button',
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      className={classNames(
        'kit-button',
        `kit-button--${variant}`,
        size === 'sm' && 'kit-button--sm',
        className,
      )}
      {...rest}
    >
      {icon}
      {children}
    </button>
  );
}
