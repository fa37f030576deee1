import { BRAND_NAME } from './brand';
import { classNames } from './classNames';

// The first three letters in the text colour, the rest in teal.
const SPLIT = 3;

export interface WordmarkProps {
  /** Font size in px. */
  size?: number;
  className?: string;
}

/** The product name in the brand font, its ending set in teal. */
export function Wordmark({ size = 20, className }: WordmarkProps) {
  return (
    <span className={classNames('kit-wordmark', className)} style={{ fontSize: size }}>
      {BRAND_NAME.slice(0, SPLIT)}
      <span className="kit-wordmark__accent">{BRAND_NAME.slice(SPLIT)}</span>
    </span>
  );
}
