// Hearing of changes as they happen: the service's event stream of the vault, held by the host.
// Each `vault` event carries the vault revision (the first on connecting, then one per change);
// keep-alive comments never reach the page. A stream that ends or cannot be opened is tried
// again after a pause that doubles up to five minutes; meanwhile focus and the interval sync.
import { getSettings, openStream, type OpenStream } from '@/bridge';

export const FIRST_RETRY_MS = 2000;
export const LAST_RETRY_MS = 5 * 60 * 1000;

/** The vault revision an event's data names, or null when it names none. */
export function revisionOf(data: string): number | null {
  try {
    const value = (JSON.parse(data) as { vault_revision?: unknown } | null)?.vault_revision;
    return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : null;
  } catch {
    return null;
  }
}

/**
 * Follows the vault's events for this session, calling `onRevision` with each revision heard,
 * until the answer is called (on lock, sign-out or a new session).
 */
export function followVaultEvents(
  token: string,
  onRevision: (revision: number) => void,
  onTrouble: (error: unknown) => void = () => undefined,
): () => void {
  let stopped = false;
  let stream: OpenStream | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let delay = FIRST_RETRY_MS;

  const retry = () => {
    stream = null;
    if (stopped) return;
    timer = setTimeout(connect, delay);
    delay = Math.min(delay * 2, LAST_RETRY_MS);
  };

  async function connect() {
    if (stopped) return;
    try {
      const { apiUrl } = await getSettings();
      const opened = await openStream({
        url: `${apiUrl}/vault/events`,
        headers: [['Authorization', `Bearer ${token}`]],
        onEvent: (event) => {
          if (stopped || event.event !== 'vault') return;
          const revision = revisionOf(event.data);
          if (revision === null) return;
          // A stream that delivers is a good one: the next break waits the shortest pause.
          delay = FIRST_RETRY_MS;
          onRevision(revision);
        },
        onEnded: () => retry(),
      });
      if (stopped) opened.close();
      else stream = opened;
    } catch (error) {
      onTrouble(error);
      retry();
    }
  }

  void connect();
  return () => {
    stopped = true;
    clearTimeout(timer);
    stream?.close();
    stream = null;
  };
}
