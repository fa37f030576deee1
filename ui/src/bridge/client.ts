// The bridge client: the one module through which pages reach the host.
import { decodeBase64, encodeBase64 } from '@/crypto';
import { createHostBridge } from './hostBridge';
import type {
  Bridge,
  CurrentWindow,
  HostEvent,
  HostMessage,
  HostSettings,
  HttpRequest,
  HttpResponse,
  OpenStream,
  StreamEvent,
  StreamOptions,
  VaultCacheRecord,
  WindowAction,
} from './types';

type Handler = (payload: unknown) => void;

let bridge: Bridge | null = null;
let disconnect: (() => void) | null = null;
let settings: Promise<HostSettings> | null = null;
const listeners = new Map<string, Set<Handler>>();

/** Swaps the transport (tests install a fake); listeners registered so far stay registered. */
export function installBridge(next: Bridge): void {
  disconnect?.();
  bridge = next;
  settings = null;
  disconnect = next.connect(dispatch);
}

function current(): Bridge {
  if (!bridge) installBridge(createHostBridge());
  return bridge!;
}

function post(message: HostMessage): Promise<unknown> {
  try {
    return current().post(message);
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
}

function dispatch({ event, payload }: HostEvent): void {
  // Copy first: a handler may unlisten while we walk the set.
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      // One failing handler must not starve the others; report it instead of swallowing it.
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

/** Runs a host command; rejects with an Error carrying the host's text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await post({ op: 'invoke', command, args })) as T;
}

/** Sends an event to every window (this one included). */
export async function emit(event: string, payload: unknown): Promise<void> {
  // JSON has no undefined: an absent payload travels as null.
  await post({ op: 'emit', event, payload: payload ?? null });
}

/** Sends an event to the window with the given label. */
export async function emitTo(label: string, event: string, payload: unknown): Promise<void> {
  await post({ op: 'emit', event, payload: payload ?? null, target: label });
}

/** Calls `handler` for every delivery of `event`; resolves to the function that stops it. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  current();
  const wrapped: Handler = (payload) => handler(payload as T);
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(wrapped);
  return () => {
    set.delete(wrapped);
    if (set.size === 0 && listeners.get(event) === set) listeners.delete(event);
  };
}

/** Sends an HTTP request through the host's HTTP service (any http or https URL). */
export async function httpSend(request: HttpRequest): Promise<HttpResponse> {
  const { signal } = request;
  if (signal?.aborted) throw new Error('Request cancelled');
  const requestId = crypto.randomUUID();
  const message: Extract<HostMessage, { op: 'http_send' }> = {
    op: 'http_send',
    requestId,
    method: request.method,
    url: request.url,
    headers: request.headers,
  };
  if (request.body !== undefined) message.body = encodeBase64(request.body);
  const cancel = () => void post({ op: 'http_cancel', requestId }).catch(() => undefined);
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    return readHttpAnswer(await post(message));
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
}

function readHttpAnswer(answer: unknown): HttpResponse {
  const value = answer as {
    status?: unknown;
    headers?: unknown;
    body?: unknown;
    text?: unknown;
  } | null;
  const headers = value?.headers;
  if (
    typeof value?.status !== 'number' ||
    !Array.isArray(headers) ||
    !headers.every(
      (h) => Array.isArray(h) && typeof h[0] === 'string' && typeof h[1] === 'string',
    ) ||
    (value.body !== undefined && value.body !== null && typeof value.body !== 'string') ||
    (value.text !== undefined && value.text !== null && typeof value.text !== 'string')
  ) {
    throw new Error('The host answered the HTTP request in a form this page cannot read.');
  }
  // A text or JSON body comes as `text`, anything else as base64 `body`; each form is converted
  // to the other only when a caller asks for it.
  const text = typeof value.text === 'string' ? value.text : null;
  const base64 = typeof value.body === 'string' ? value.body : null;
  let bytes: Uint8Array | null = null;
  const body = (): Uint8Array =>
    (bytes ??=
      text !== null
        ? new TextEncoder().encode(text)
        : base64 !== null
          ? decodeBase64(base64)
          : new Uint8Array(0));
  return {
    status: value.status,
    headers: headers as [string, string][],
    get body() {
      return body();
    },
    text: () => text ?? new TextDecoder().decode(body()),
  };
}

// The streams this page opened, by id: the host sends their events and ends to this window only.
const streams = new Map<string, Pick<StreamOptions, 'onEvent' | 'onEnded'>>();
let streamListeners: Promise<unknown> | null = null;

function listenToStreams(): Promise<unknown> {
  streamListeners ??= Promise.all([
    listen<Partial<StreamEvent> & { streamId?: unknown }>('stream-event', (payload) => {
      const stream = typeof payload?.streamId === 'string' ? streams.get(payload.streamId) : null;
      stream?.onEvent({
        event: typeof payload?.event === 'string' ? payload.event : 'message',
        data: typeof payload?.data === 'string' ? payload.data : '',
        id: typeof payload?.id === 'string' ? payload.id : '',
      });
    }),
    listen<{ streamId?: unknown; reason?: unknown }>('stream-ended', (payload) => {
      const id = typeof payload?.streamId === 'string' ? payload.streamId : '';
      const stream = streams.get(id);
      if (!stream) return;
      streams.delete(id);
      stream.onEnded(typeof payload?.reason === 'string' ? payload.reason : '');
    }),
  ]);
  return streamListeners;
}

/**
 * Opens a server-sent event stream through the host (a GET held open). Resolves once the
 * answer's head arrived; rejects with the host's text when it could not be opened or the answer
 * was not a 2xx.
 */
export async function openStream(options: StreamOptions): Promise<OpenStream> {
  await listenToStreams();
  const streamId = crypto.randomUUID();
  streams.set(streamId, { onEvent: options.onEvent, onEnded: options.onEnded });
  let answer: unknown;
  try {
    answer = await post({
      op: 'stream_open',
      streamId,
      url: options.url,
      headers: options.headers,
    });
  } catch (error) {
    streams.delete(streamId);
    throw error;
  }
  const status = (answer as { status?: unknown } | null)?.status;
  if (typeof status !== 'number' || status < 200 || status > 299) {
    streams.delete(streamId);
    throw new Error(`The event stream answered ${String(status)}.`);
  }
  return {
    status,
    close() {
      if (!streams.delete(streamId)) return;
      post({ op: 'stream_close', streamId }).catch(() => undefined);
    },
  };
}

/** The copy of the vault on this device for this e-mail at the current service, or null. */
export async function vaultCacheRead(email: string): Promise<VaultCacheRecord | null> {
  const answer = await invoke<unknown>('vault_cache_read', { email });
  if (answer === null || answer === undefined) return null;
  const v = answer as Partial<VaultCacheRecord>;
  if (
    typeof v.sealed !== 'string' ||
    typeof v.salt !== 'string' ||
    typeof v.kdfIterations !== 'number'
  )
    throw new Error('The host answered the vault copy in a form this page cannot read.');
  return { sealed: v.sealed, salt: v.salt, kdfIterations: v.kdfIterations };
}

export async function vaultCacheWrite(email: string, record: VaultCacheRecord): Promise<void> {
  await invoke('vault_cache_write', { email, ...record });
}

export async function vaultCacheRemove(email: string): Promise<void> {
  await invoke('vault_cache_remove', { email });
}

/** Removes every copy of a vault kept on this device, of every account and service. */
export async function vaultCacheRemoveAll(): Promise<void> {
  await invoke('vault_cache_remove_all');
}

/**
 * Copies text. What a password manager copies is secret unless the caller says otherwise: the
 * host hides a secret from clipboard managers and clears it after the time this device chose.
 */
export async function clipboardWriteText(
  text: string,
  { secret = true }: { secret?: boolean } = {},
): Promise<void> {
  await post({ op: 'clipboard_write_text', text, secret });
}

export async function clipboardReadText(): Promise<string | null> {
  const text = await post({ op: 'clipboard_read_text' });
  return typeof text === 'string' ? text : null;
}

/** Opens a mailto, tel, http or https URL in its default handler. */
export async function openUrl(url: string): Promise<void> {
  await post({ op: 'open_url', url });
}

/** Shows a file in the file manager. */
export async function revealFile(path: string): Promise<void> {
  await post({ op: 'reveal_file', path });
}

/** The `orvelle:` links the program was started with, or null; the host hands them out once. */
export async function getStartLinks(): Promise<string[] | null> {
  const links = await post({ op: 'deep_links_current' });
  return Array.isArray(links) ? links.filter((l): l is string => typeof l === 'string') : null;
}

/** Links handed to the running program later (a second start with a link). */
export function onNewLinks(handler: (urls: string[]) => void): Promise<() => void> {
  return listen<unknown>('deep-links-opened', (payload) => {
    if (Array.isArray(payload)) handler(payload.filter((u): u is string => typeof u === 'string'));
  });
}

/** The settings the host hands every page; asked once per page. */
export function getSettings(): Promise<HostSettings> {
  if (!settings) {
    const asked = post({ op: 'hello' }).then((answer) => answer as HostSettings);
    settings = asked;
    asked.catch(() => {
      if (settings === asked) settings = null;
    });
  }
  return settings;
}

async function windowAction(action: WindowAction, fields: Record<string, unknown> = {}) {
  return post({ op: 'window', action, ...fields });
}

export const currentWindow: CurrentWindow = {
  show: async () => void (await windowAction('show')),
  hide: async () => void (await windowAction('hide')),
  center: async () => void (await windowAction('center')),
  setFocus: async () => void (await windowAction('set_focus')),
  close: async () => void (await windowAction('close')),
  setSize: async (width, height) => void (await windowAction('set_size', { width, height })),
  isVisible: async () => (await windowAction('is_visible')) === true,
  isFocused: async () => (await windowAction('is_focused')) === true,
  onFocusChanged: (handler) =>
    listen<{ focused?: unknown }>('window-focus-changed', (payload) =>
      handler(payload?.focused === true),
    ),
};
