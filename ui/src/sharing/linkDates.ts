// Dates of the share-link table: year, short month, day, hour and two-digit minute, in the
// user's locale and time zone.
const format = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
});

export function linkDate(value: string | null): string {
  if (!value) return 'Never';
  const time = Date.parse(value);
  return Number.isNaN(time) ? 'Never' : format.format(new Date(time));
}
