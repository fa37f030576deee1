import { invoke } from '@/bridge';

// The main window's first screen depends on the stored session. The page asks for it as soon as
// its code runs, before React has rendered anything, and the shell takes that answer when it
// mounts: the host's reply is usually there by then.

let early: Promise<unknown> | undefined;

/**
 * The stored session, read once the quick-search index is empty: a page that starts holds no
 * unlocked vault, so nothing it indexed before may stay searchable (the host clears it too; this
 * also covers a host that missed the reload). Both requests leave at once.
 */
function readStartState(): Promise<unknown> {
  const cleared = invoke('quicksearch_clear_index').catch(() => undefined);
  return Promise.all([invoke<unknown>('keychain_load_session'), cleared]).then(
    ([stored]) => stored,
  );
}

/** Starts the read before the first render (the page entry calls it). */
export function readStartStateEarly(): void {
  early ??= readStartState();
  // Handled where it is taken; until then a refusal is not an unhandled rejection.
  early.catch(() => undefined);
}

/** The early read if one was made and is not taken yet, else a new one. */
export function takeStartState(): Promise<unknown> {
  const read = early ?? readStartState();
  early = undefined;
  return read;
}
