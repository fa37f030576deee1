// Checks run on submit after the browser's required-field notice; values are saved as typed,
// trimming serves only these checks.
import type { ItemPayload } from './vaultItem';

export function validateItem(type: string, values: ItemPayload): string | null {
  const name = typeof values.name === 'string' ? values.name : '';
  if (name.trim() === '') return 'Name is required.';
  const secret = typeof values.totpSecret === 'string' ? values.totpSecret : '';
  if (type === 'totp' && secret.trim() === '') return 'TOTP secret is required.';
  return null;
}
