// Telling a credential store that is not there from one that holds a damaged record.
import { BRAND_NAME } from '@/kit';

export const KEYRING_UNAVAILABLE_NOTICE = `Your system keyring isn't available, so ${BRAND_NAME} can't keep you signed in after it closes.`;

// The host names these causes in its error texts (docs/bridge.md): no Secret Service on the
// session bus, no usable session bus at all, or a store that did not answer in time.
const UNAVAILABLE = [
  /no Secret Service is available/,
  /no usable D-Bus session bus/,
  /Secret Service did not answer within/,
];

/** True when a keychain command failed because there is no credential store to talk to. */
export function isKeyringUnavailable(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return UNAVAILABLE.some((cause) => cause.test(text));
}
