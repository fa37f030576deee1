// The change form's own checks, in order; the first that fails is shown and nothing is derived
// or sent.

/** Counted in UTF-16 code units, as the field reports its length. */
export const MIN_PASSWORD_LENGTH = 10;

export function validatePasswordChange(
  current: string,
  next: string,
  confirmation: string,
): string | null {
  if (current === '' || next === '' || confirmation === '') return 'Fill in every field.';
  if (next.length < MIN_PASSWORD_LENGTH) {
    return `Your new password must be at least ${MIN_PASSWORD_LENGTH} characters.`;
  }
  if (next !== confirmation) return "New password and confirmation don't match.";
  return null;
}
