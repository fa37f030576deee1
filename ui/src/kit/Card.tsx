import type { HTMLAttributes, Ref } from 'react';
import { classNames } from './classNames';

export interface CardProps extends HTMLAttributes<HTMLDivElement> {
  ref?: Ref<HTMLDivElement>;
}

/** A bordered surface panel with 20 px padding. */
export function Card({ className, ...rest }: CardProps) {
  return <div className={classNames('kit-card', className)} {...rest} />;
}
