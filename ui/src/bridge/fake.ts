// An in-memory host for tests. It answers the same protocol as the native host (docs/bridge.md),
// so the real bridge client runs on top of it: keychain store, quick-search index with the host's
// search rules, event bus between fake windows, clipboard, start links, window state and URL
// opener. HTTP requests go out through Node's own network stack, so tests can talk to a real
// service on loopback.
import http from 'node:http';
import https from 'node:https';
import { decodeBase64, encodeBase64 } from '@/crypto';
import type { Bridge, HostEvent, HostMessage, HostSettings } from './types';

export interface FakeSession {
  token: string;
  email: string;
  salt: string;
  kdfIterations: number;
}

export interface FakeQuickSearchEntry {
  id: string;
  type: string;
  name: string;
  subtitle: string;
}

export interface FakeBridgeOptions {
  apiUrl?: string;
  websiteUrl?: string;
  breachUrl?: string;
  /** The window this bridge belongs to; `main` unless given. */
  label?: string;
  /** The links the program was started with; the first `deep_links_current` takes them. */
  startLinks?: string[] | null;
  storedSession?: FakeSession | null;
  /** Every keychain command fails: with this text, or a default one when `true`. */
  failKeychain?: boolean | string;
}

export interface FakeWindowState {
  label: string;
  visible: boolean;
  focused: boolean;
  width: number;
  height: number;
  /** How many times the window was centred. */
  centred: number;
  closed: boolean;
}

export interface EmittedEvent {
  /** The label of the window that emitted. */
  from: string;
  event: string;
  payload: unknown;
  target?: string;
}

export type FakeCommand = (args: Record<string, unknown>) => unknown;

export interface FakeStream {
  url: string;
  headers: [string, string][];
}

/** Answers a `stream_open` instead of the network: the head's status, or throw to refuse. */
export type FakeStreamOpener = (streamId: string, stream: FakeStream) => { status: number };

export interface FakeVaultCopy {
  sealed: string;
  salt: string;
  kdfIterations: number;
}

export interface FakeBridge extends Bridge {
  readonly label: string;
  /** Every message this window sent, in order. */
  readonly calls: HostMessage[];
  /** Every event emitted by any window of the fake host, in order. */
  readonly emitted: EmittedEvent[];
  /** Every event delivered to this window, in order. */
  readonly received: HostEvent[];
  /** URLs handed to the URL opener by any window. */
  readonly openedUrls: string[];
  /** The shared clipboard; tests may set it. */
  clipboardText: string | null;
  /** Whether the last copy was offered as a secret. */
  readonly clipboardSecret: boolean;
  /** The stored session record; tests may set it. */
  storedSession: FakeSession | null;
  /** The quick-search index as last set. */
  readonly quickSearchIndex: FakeQuickSearchEntry[];
  /** This window's state. */
  readonly windowState: FakeWindowState;
  /** Every window's state, by label. */
  readonly windows: ReadonlyMap<string, FakeWindowState>;
  /** The arguments of every call of one host command made by this window. */
  commandCalls(command: string): Record<string, unknown>[];
  /** Replaces a host command (throw to make it fail with that message). */
  setCommand(command: string, handler: FakeCommand): void;
  /** Delivers a host event to this window. */
  deliver(event: string, payload: unknown): void;
  /** The vault copies kept by the host, by e-mail in lower case; tests may change them. */
  readonly vaultCopies: Map<string, FakeVaultCopy>;
  /** The streams this window holds open, by id. */
  readonly openStreams: ReadonlyMap<string, FakeStream>;
  /** Opens streams without the network from now on (the test then delivers their events). */
  setStreamOpener(opener: FakeStreamOpener): void;
  /** Ends an open stream by itself, as the host tells it (`stream-ended`). */
  endStream(streamId: string, reason?: string): void;
  /** Another window of the same fake host (created on first use). */
  openWindow(label: string): FakeBridge;
}

const INITIAL_WINDOWS: Record<string, Omit<FakeWindowState, 'label' | 'centred' | 'closed'>> = {
  main: { visible: true, focused: true, width: 1080, height: 720 },
  quicksearch: { visible: false, focused: false, width: 560, height: 52 },
};

const RESULT_CAP = 8;
const SESSION_TEXT_LIMIT = 1280;

class FakeHost {
  storedSession: FakeSession | null;
  index: FakeQuickSearchEntry[] = [];
  clipboard: string | null = null;
  clipboardSecret = false;
  readonly windows = new Map<string, FakeWindowState>();
  readonly bridges = new Map<string, FakeWindowBridge>();
  readonly emitted: EmittedEvent[] = [];
  readonly openedUrls: string[] = [];
  readonly commands = new Map<string, FakeCommand>();
  readonly pending = new Map<string, () => void>();
  readonly vaultCopies = new Map<string, FakeVaultCopy>();
  private startLinks: string[] | null;

  constructor(readonly options: FakeBridgeOptions) {
    this.storedSession = options.storedSession ?? null;
    this.startLinks = options.startLinks ?? null;
    this.addBuiltInCommands();
    // Both windows of the program exist from the start, as in the real host.
    for (const label of Object.keys(INITIAL_WINDOWS)) this.window(label);
  }

  window(label: string): FakeWindowBridge {
    let bridge = this.bridges.get(label);
    if (!bridge) {
      const initial = INITIAL_WINDOWS[label] ?? {
        visible: true,
        focused: false,
        width: 800,
        height: 600,
      };
      this.windows.set(label, { label, ...initial, centred: 0, closed: false });
      bridge = new FakeWindowBridge(this, label);
      this.bridges.set(label, bridge);
    }
    return bridge;
  }

  /** The start links are handed out once, as the host does. */
  takeStartLinks(): string[] | null {
    const links = this.startLinks;
    this.startLinks = null;
    return links;
  }

  deliver(label: string, event: HostEvent): void {
    this.bridges.get(label)?.receive(event);
  }

  private keychain(run: (args: Record<string, unknown>) => unknown): FakeCommand {
    return (args) => {
      const fail = this.options.failKeychain;
      if (fail)
        throw new Error(typeof fail === 'string' ? fail : 'The credential store is not available.');
      return run(args);
    };
  }

  private addBuiltInCommands(): void {
    this.commands.set(
      'keychain_save_session',
      this.keychain((args) => {
        const session = decodeSession(args.session);
        if (encodeSession(session).length > SESSION_TEXT_LIMIT) {
          throw new Error('The session record is too large for the credential store.');
        }
        this.storedSession = session;
        return null;
      }),
    );
    this.commands.set(
      'keychain_load_session',
      this.keychain(() => (this.storedSession ? decodeSession(this.storedSession) : null)),
    );
    this.commands.set(
      'keychain_clear_session',
      this.keychain(() => {
        this.storedSession = null;
        return null;
      }),
    );
    const copyKey = (args: Record<string, unknown>) => {
      if (typeof args.email !== 'string') throw new Error('email: expected a string');
      return args.email.toLowerCase();
    };
    this.commands.set('vault_cache_read', (args) => this.vaultCopies.get(copyKey(args)) ?? null);
    this.commands.set('vault_cache_write', (args) => {
      const { sealed, salt, kdfIterations } = args;
      if (typeof sealed !== 'string' || typeof salt !== 'string')
        throw new Error('sealed, salt: expected strings');
      if (typeof kdfIterations !== 'number') throw new Error('kdfIterations: expected a number');
      decodeBase64(sealed);
      this.vaultCopies.set(copyKey(args), { sealed, salt, kdfIterations });
      return null;
    });
    this.commands.set('vault_cache_remove', (args) => {
      this.vaultCopies.delete(copyKey(args));
      return null;
    });
    this.commands.set('vault_cache_remove_all', () => {
      this.vaultCopies.clear();
      return null;
    });
    this.commands.set('quicksearch_set_index', (args) => {
      if (!Array.isArray(args.entries)) throw new Error('entries: expected an array');
      this.index = args.entries.map((entry, i) => decodeEntry(entry, `entries[${i}]`));
      return null;
    });
    this.commands.set('quicksearch_clear_index', () => {
      this.index = [];
      return null;
    });
    this.commands.set('quicksearch_search', (args) => {
      if (typeof args.query !== 'string') throw new Error('query: expected a string');
      return searchIndex(this.index, args.query);
    });
  }
}

class FakeWindowBridge implements FakeBridge {
  readonly calls: HostMessage[] = [];
  readonly received: HostEvent[] = [];
  private dispatch: ((event: HostEvent) => void) | null = null;
  private readonly streams = new Map<string, FakeStream & { stop: () => void }>();
  private streamOpener: FakeStreamOpener | null = null;

  constructor(
    private readonly host: FakeHost,
    readonly label: string,
  ) {}

  get emitted() {
    return this.host.emitted;
  }
  get openedUrls() {
    return this.host.openedUrls;
  }
  get clipboardText() {
    return this.host.clipboard;
  }
  get clipboardSecret() {
    return this.host.clipboardSecret;
  }
  set clipboardText(text: string | null) {
    this.host.clipboard = text;
  }
  get storedSession() {
    return this.host.storedSession;
  }
  set storedSession(session: FakeSession | null) {
    this.host.storedSession = session;
  }
  get quickSearchIndex() {
    return this.host.index;
  }
  get windowState() {
    return this.host.windows.get(this.label)!;
  }
  get windows(): ReadonlyMap<string, FakeWindowState> {
    return this.host.windows;
  }

  get vaultCopies() {
    return this.host.vaultCopies;
  }
  get openStreams(): ReadonlyMap<string, FakeStream> {
    return this.streams;
  }

  setStreamOpener(opener: FakeStreamOpener): void {
    this.streamOpener = opener;
  }

  endStream(streamId: string, reason = 'The service closed the stream.'): void {
    const stream = this.streams.get(streamId);
    if (!stream) return;
    this.streams.delete(streamId);
    stream.stop();
    this.receive({ event: 'stream-ended', payload: { streamId, reason } });
  }

  commandCalls(command: string): Record<string, unknown>[] {
    return this.calls.flatMap((m) => (m.op === 'invoke' && m.command === command ? [m.args] : []));
  }

  setCommand(command: string, handler: FakeCommand): void {
    this.host.commands.set(command, handler);
  }

  deliver(event: string, payload: unknown): void {
    this.receive({ event, payload });
  }

  openWindow(label: string): FakeBridge {
    return this.host.window(label);
  }

  receive(event: HostEvent): void {
    this.received.push(event);
    this.dispatch?.(event);
  }

  connect(dispatch: (event: HostEvent) => void): () => void {
    this.dispatch = dispatch;
    return () => {
      if (this.dispatch === dispatch) this.dispatch = null;
    };
  }

  async post(message: HostMessage): Promise<unknown> {
    // Answer on a later turn, as the real host does.
    await Promise.resolve();
    this.calls.push(structuredClone(message));
    return this.answer(message);
  }

  private answer(message: HostMessage): unknown | Promise<unknown> {
    const m = message as Record<string, unknown>;
    switch (message.op) {
      case 'invoke': {
        const command = this.host.commands.get(requireString(m, 'command'));
        if (!command) throw new Error(`command ${String(m.command)} not found`);
        const args = m.args ?? {};
        if (typeof args !== 'object' || args === null || Array.isArray(args)) {
          throw new Error('args: expected an object');
        }
        return structuredClone(command(args as Record<string, unknown>) ?? null);
      }
      case 'hello':
        return this.settings();
      case 'emit':
        return this.emit(requireString(m, 'event'), m.payload, optionalString(m, 'target'));
      case 'http_send':
        return this.httpSend(m);
      case 'http_cancel':
        this.host.pending.get(requireString(m, 'requestId'))?.();
        return null;
      case 'stream_open':
        return this.streamOpen(m);
      case 'stream_close': {
        const id = requireString(m, 'streamId');
        this.streams.get(id)?.stop();
        this.streams.delete(id);
        return null;
      }
      case 'clipboard_write_text':
        this.host.clipboard = requireString(m, 'text');
        this.host.clipboardSecret = m.secret === true;
        return null;
      case 'clipboard_read_text':
        return this.host.clipboard;
      case 'open_url':
        return this.openUrl(requireString(m, 'url'));
      case 'reveal_file':
        requireString(m, 'path');
        return null;
      case 'deep_links_current':
        return this.host.takeStartLinks();
      case 'window':
        return this.windowAction(m);
      default:
        throw new Error(`unknown op ${String(m.op)}`);
    }
  }

  private settings(): HostSettings {
    const o = this.host.options;
    return {
      label: this.label,
      apiUrl: o.apiUrl ?? 'http://127.0.0.1:1/api',
      websiteUrl: o.websiteUrl ?? 'http://127.0.0.1:1',
      breachUrl: o.breachUrl ?? 'http://127.0.0.1:1/range',
      productName: 'Orvelle',
      version: '0.1.0',
      identifier: 'com.orvelle.desktop',
    };
  }

  private emit(event: string, payload: unknown, target: string | undefined): null {
    this.host.emitted.push({ from: this.label, event, payload, ...(target ? { target } : {}) });
    const labels = target ? [target] : [...this.host.bridges.keys()];
    for (const label of labels)
      this.host.deliver(label, { event, payload: structuredClone(payload) });
    return null;
  }

  private openUrl(url: string): null {
    const scheme = url.split(':', 1)[0]!.toLowerCase();
    if (!['mailto', 'tel', 'http', 'https'].includes(scheme)) {
      throw new Error(`opening ${scheme}: URLs is not allowed`);
    }
    this.host.openedUrls.push(url);
    return null;
  }

  private windowAction(m: Record<string, unknown>): unknown {
    const label = optionalString(m, 'label') ?? this.label;
    const state = this.host.windows.get(label);
    if (!state || state.closed) throw new Error(`window ${label} not found`);
    switch (requireString(m, 'action')) {
      case 'show':
        state.visible = true;
        return null;
      case 'hide':
        state.visible = false;
        this.setFocused(state, false);
        return null;
      case 'center':
        state.centred += 1;
        return null;
      case 'set_focus':
        for (const other of this.host.windows.values()) {
          if (other !== state) this.setFocused(other, false);
        }
        this.setFocused(state, true);
        return null;
      case 'close':
        state.closed = true;
        state.visible = false;
        this.setFocused(state, false);
        return null;
      case 'set_size':
        if (typeof m.width !== 'number' || typeof m.height !== 'number') {
          throw new Error('set_size: width and height must be numbers');
        }
        state.width = m.width;
        state.height = m.height;
        return null;
      case 'is_visible':
        return state.visible;
      case 'is_focused':
        return state.focused;
      case 'inner_size':
        return { width: state.width, height: state.height };
      case 'title':
        return label === 'quicksearch' ? 'Orvelle Quick Search' : 'Orvelle';
      case 'scale_factor':
        return 1;
      default:
        throw new Error(`unknown window action ${String(m.action)}`);
    }
  }

  private setFocused(state: FakeWindowState, focused: boolean): void {
    if (state.focused === focused) return;
    state.focused = focused;
    this.host.deliver(state.label, { event: 'window-focus-changed', payload: { focused } });
    // The host hides the quick-search window as soon as it loses focus.
    if (!focused && state.label === 'quicksearch') state.visible = false;
  }

  private streamOpen(m: Record<string, unknown>): unknown {
    const streamId = requireString(m, 'streamId');
    if (this.streams.has(streamId)) throw new Error(`stream ${streamId} is already open`);
    const headers = (m.headers ?? []) as [string, string][];
    const stream = { url: requireString(m, 'url'), headers };
    if (this.streamOpener) {
      const answer = this.streamOpener(streamId, stream);
      if (answer.status >= 200 && answer.status <= 299)
        this.streams.set(streamId, { ...stream, stop: () => {} });
      return { status: answer.status, headers: [] };
    }
    return this.streamOverNetwork(streamId, stream);
  }

  /** A real server-sent event stream over Node's HTTP, parsed as the host does. */
  private streamOverNetwork(streamId: string, stream: FakeStream): Promise<unknown> {
    const url = new URL(stream.url);
    return new Promise((resolve, reject) => {
      const send = url.protocol === 'https:' ? https.request : http.request;
      const raw = toNodeHeaders(stream.headers);
      raw.unshift('Host', url.host);
      raw.push('Accept', 'text/event-stream');
      const request = send(url, { method: 'GET', headers: raw }, (response) => {
        const status = response.statusCode ?? 0;
        if (status < 200 || status > 299) {
          response.resume();
          request.destroy();
          resolve({ status, headers: [] });
          return;
        }
        let stopped = false;
        this.streams.set(streamId, {
          ...stream,
          stop: () => {
            stopped = true;
            request.destroy();
          },
        });
        resolve({ status, headers: [] });
        let buffer = '';
        let event = { event: 'message', data: [] as string[], id: '' };
        response.setEncoding('utf8');
        response.on('data', (chunk: string) => {
          buffer += chunk;
          let end: number;
          while ((end = buffer.indexOf('\n')) >= 0) {
            const line = buffer.slice(0, end).replace(/\r$/, '');
            buffer = buffer.slice(end + 1);
            if (line === '') {
              if (event.data.length > 0 && !stopped)
                this.receive({
                  event: 'stream-event',
                  payload: {
                    streamId,
                    event: event.event,
                    data: event.data.join('\n'),
                    id: event.id,
                  },
                });
              event = { event: 'message', data: [], id: event.id };
            } else if (!line.startsWith(':')) {
              const colon = line.indexOf(':');
              const field = colon < 0 ? line : line.slice(0, colon);
              const value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
              if (field === 'event') event.event = value;
              else if (field === 'data') event.data.push(value);
              else if (field === 'id') event.id = value;
            }
          }
        });
        const ended = () => {
          if (stopped || !this.streams.has(streamId)) return;
          this.streams.delete(streamId);
          this.receive({
            event: 'stream-ended',
            payload: { streamId, reason: 'The service closed the stream.' },
          });
        };
        response.on('end', ended);
        response.on('error', ended);
        response.on('close', ended);
      });
      request.on('error', (error) => {
        if (!this.streams.has(streamId)) reject(new Error(error.message));
      });
      request.end();
    });
  }

  private httpSend(m: Record<string, unknown>): Promise<unknown> {
    const requestId = requireString(m, 'requestId');
    const method = requireString(m, 'method');
    const url = new URL(requireString(m, 'url'));
    if (url.protocol !== 'http:' && url.protocol !== 'https:') {
      throw new Error(`HTTP requests to ${url.protocol} URLs are not allowed`);
    }
    const headers = m.headers;
    if (!Array.isArray(headers)) throw new Error('headers: expected an array of pairs');
    const body = m.body === undefined ? undefined : decodeBase64(requireString(m, 'body'));
    return new Promise((resolve, reject) => {
      const send = url.protocol === 'https:' ? https.request : http.request;
      const raw = toNodeHeaders(headers);
      // With raw headers Node adds no Host of its own.
      if (!raw.some((name, i) => i % 2 === 0 && name.toLowerCase() === 'host')) {
        raw.unshift('Host', url.host);
      }
      if (body && !raw.some((name, i) => i % 2 === 0 && name.toLowerCase() === 'content-length')) {
        raw.push('Content-Length', String(body.length));
      }
      const request = send(url, { method, headers: raw }, (response) => {
        const chunks: Buffer[] = [];
        response.on('data', (chunk: Buffer) => chunks.push(chunk));
        response.on('error', (error) => finish(() => reject(error)));
        response.on('end', () =>
          finish(() => {
            const status = response.statusCode ?? 0;
            const pairs: [string, string][] = [];
            for (let i = 0; i + 1 < response.rawHeaders.length; i += 2) {
              pairs.push([response.rawHeaders[i]!, response.rawHeaders[i + 1]!]);
            }
            const answer: Record<string, unknown> = { status, headers: pairs };
            if (method !== 'HEAD' && ![101, 103, 204, 205, 304].includes(status)) {
              const bytes = new Uint8Array(Buffer.concat(chunks));
              const text = textBody(response.headers['content-type'], bytes);
              if (text !== null) answer.text = text;
              else answer.body = encodeBase64(bytes);
            }
            resolve(answer);
          }),
        );
      });
      const finish = (settle: () => void) => {
        this.host.pending.delete(requestId);
        settle();
      };
      this.host.pending.set(requestId, () => {
        finish(() => reject(new Error('Request cancelled')));
        request.destroy();
      });
      request.on('error', (error) => finish(() => reject(new Error(error.message))));
      request.end(body);
    });
  }
}

// As the host does: a text or JSON body that is valid UTF-8 travels as text, anything else as base64.
function textBody(contentType: string | undefined, bytes: Uint8Array): string | null {
  const type = (contentType ?? '').split(';')[0]!.trim().toLowerCase();
  const textual =
    type.startsWith('text/') ||
    type === 'application/json' ||
    (type.startsWith('application/') && type.endsWith('+json'));
  if (!textual) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

// Node takes raw headers as one flat name, value, name, value… list, which keeps order and repeats.
function toNodeHeaders(pairs: unknown[]): string[] {
  return pairs.flatMap((pair) => {
    if (!Array.isArray(pair) || typeof pair[0] !== 'string' || typeof pair[1] !== 'string') {
      throw new Error('headers: expected [name, value] string pairs');
    }
    return [pair[0], pair[1]];
  });
}

function requireString(m: Record<string, unknown>, field: string): string {
  const value = m[field];
  if (typeof value !== 'string') throw new Error(`${field}: expected a string`);
  return value;
}

function optionalString(m: Record<string, unknown>, field: string): string | undefined {
  return m[field] === undefined ? undefined : requireString(m, field);
}

function decodeSession(value: unknown): FakeSession {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error('session: expected an object');
  }
  const v = value as Record<string, unknown>;
  for (const key of ['token', 'email', 'salt'] as const) {
    if (!(key in v)) throw new Error(`session: missing key ${key}`);
    if (typeof v[key] !== 'string') throw new Error(`session.${key}: expected a string`);
  }
  if (!('kdfIterations' in v)) throw new Error('session: missing key kdfIterations');
  const n = v.kdfIterations;
  if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 0xffffffff) {
    throw new Error('session.kdfIterations: expected an integer from 0 to 4294967295');
  }
  return {
    token: v.token as string,
    email: v.email as string,
    salt: v.salt as string,
    kdfIterations: n,
  };
}

function encodeSession(s: FakeSession): string {
  return JSON.stringify({
    token: s.token,
    email: s.email,
    salt: s.salt,
    kdfIterations: s.kdfIterations,
  });
}

function decodeEntry(value: unknown, where: string): FakeQuickSearchEntry {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(`${where}: expected an object`);
  }
  const v = value as Record<string, unknown>;
  for (const key of ['id', 'type', 'name', 'subtitle'] as const) {
    if (typeof v[key] !== 'string') throw new Error(`${where}.${key}: expected a string`);
  }
  return {
    id: v.id as string,
    type: v.type as string,
    name: v.name as string,
    subtitle: v.subtitle as string,
  };
}

// Characters with the Unicode White_Space property (JavaScript's trim() differs: it keeps U+0085
// and removes U+FEFF).
const WHITE_SPACE =
  '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
const EDGE_WHITE_SPACE = new RegExp(`^${WHITE_SPACE}+|${WHITE_SPACE}+$`, 'g');

/** The host's search: trimmed, lowered substring match on name then subtitle, index order, at most 8. */
export function searchIndex(
  entries: readonly FakeQuickSearchEntry[],
  query: string,
): FakeQuickSearchEntry[] {
  const needle = query.replace(EDGE_WHITE_SPACE, '').toLowerCase();
  if (needle === '') return [];
  const found: FakeQuickSearchEntry[] = [];
  for (const entry of entries) {
    if (
      entry.name.toLowerCase().includes(needle) ||
      entry.subtitle.toLowerCase().includes(needle)
    ) {
      found.push({ ...entry });
      if (found.length === RESULT_CAP) break;
    }
  }
  return found;
}

/** A fake host with one window (`options.label`, default `main`); more with `openWindow`. */
export function createFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  return new FakeHost(options).window(options.label ?? 'main');
}
