// Dates from the service, shown in the user's locale and time zone. Every screen formats through
// here, so one moment reads the same everywhere.

/** The moment a date text stands for, or null when it is missing or does not parse. */
export function parseDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : new Date(time);
}

// One formatter per locale: building one is far dearer than formatting with it.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

/** The day alone, in the locale's short numeric form ("04/03/2026" in en-GB). */
export function formatDate(date: Date, locale?: string): string {
  const key = locale ?? '';
  let format = dateFormats.get(key);
  if (!format) dateFormats.set(key, (format = new Intl.DateTimeFormat(locale)));
  return format.format(date);
}

const dateTimeFormat = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
});

/** Day and time to the minute ("Jan 5, 2025, 3:07 PM" in en-US). */
export function formatDateTime(date: Date): string {
  return dateTimeFormat.format(date);
}

const dayFormat = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
});

/** The day with the month's short name ("Jan 5, 2025" in en-US). */
export function formatDay(date: Date): string {
  return dayFormat.format(date);
}
