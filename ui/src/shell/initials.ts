/**
 * The user chip's initials: up to two ASCII letters of the part before the first "@";
 * when that part has no letters, the first character of the whole address.
 */
export function initialsFor(email: string): string {
  const at = email.indexOf('@');
  const local = at === -1 ? email : email.slice(0, at);
  const letters = local.replace(/[^A-Za-z]/g, '').slice(0, 2);
  const picked = letters !== '' ? letters : (Array.from(email)[0] ?? '');
  return picked.toUpperCase();
}
