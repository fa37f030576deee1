// The one error type of the API client and the rule that picks its message.

/**
 * A failure of a service call: a sentence shown unchanged, the HTTP status (0 = no answer), and
 * the parsed answer (null when there was none), for the few refusals that carry more than a
 * sentence (the current record of an item that changed elsewhere, say).
 */
export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;

  constructor(message: string, status: number, body: unknown = null) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

export const GENERIC_FAILURE_MESSAGE = 'Something went wrong.';

/** The ApiError's message, or the caller's own sentence for any other failure. */
export function apiErrorMessage(error: unknown, fallback: string): string {
  return error instanceof ApiError ? error.message : fallback;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function usable(text: unknown): text is string {
  // A blank sentence would leave the user with an empty error line.
  return typeof text === 'string' && text.trim() !== '';
}

/**
 * The message of a failing answer: the first message of the first field of `errors`, else
 * `message`, else the generic sentence.
 */
export function failureMessage(body: unknown): string {
  if (!isObject(body)) return GENERIC_FAILURE_MESSAGE;
  if (isObject(body.errors)) {
    const first = Object.values(body.errors)[0];
    const text = Array.isArray(first) ? first.find((m) => typeof m === 'string') : undefined;
    if (usable(text)) return text;
  }
  return usable(body.message) ? body.message : GENERIC_FAILURE_MESSAGE;
}
