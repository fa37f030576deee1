import { trimWhiteSpace } from './whiteSpace';

/** The quick-search window's geometry, in logical pixels. */
export const WINDOW_WIDTH = 560;
export const BASE_HEIGHT = 52;
export const ROW_HEIGHT = 52;
export const MESSAGE_HEIGHT = 56;

export interface HeightInputs {
  resultCount: number;
  hasStatus: boolean;
  query: string;
}

/**
 * The window grows with what it shows below the search row: one message line (a status or
 * "No matches.") or one row per result.
 */
export function windowHeight({ resultCount, hasStatus, query }: HeightInputs): number {
  const showsMessage = hasStatus || (trimWhiteSpace(query) !== '' && resultCount === 0);
  const content = showsMessage ? MESSAGE_HEIGHT : ROW_HEIGHT * resultCount;
  return BASE_HEIGHT + content;
}

/** The status line after the main window answered a copy request. */
export function copiedMessage(payload: unknown): { text: string; ok: boolean } {
  const answer = (typeof payload === 'object' && payload !== null ? payload : {}) as {
    ok?: unknown;
    label?: unknown;
  };
  if (answer.ok !== true) return { text: COPY_FAILED_MESSAGE, ok: false };
  const label = typeof answer.label === 'string' && answer.label !== '' ? answer.label : 'Value';
  return { text: `${label} copied.`, ok: true };
}

/** Hide delays after a copy result: short after success, longer so a failure can be read. */
export const HIDE_AFTER_COPY_MS = 500;
export const HIDE_AFTER_FAILED_COPY_MS = 1200;

/**
 * How long a copy request waits for its answer. The answer comes from the unlocked main window;
 * when that is gone (closed, reloaded, locked) nobody answers, and the box must not say
 * "Copying…" for ever.
 */
export const COPY_ANSWER_TIMEOUT_MS = 3000;
export const COPY_FAILED_MESSAGE = 'Could not copy that item.';
