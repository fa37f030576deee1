// Shapes of the page ↔ host protocol (docs/bridge.md) and of the bridge client's public values.

/** One message from a page to the host; `op` names what is asked. */
export type HostMessage =
  | { op: 'invoke'; command: string; args: Record<string, unknown> }
  | { op: 'hello' }
  | { op: 'emit'; event: string; payload: unknown; target?: string }
  | {
      op: 'http_send';
      requestId: string;
      method: string;
      url: string;
      headers: [string, string][];
      body?: string;
    }
  | { op: 'http_cancel'; requestId: string }
  | { op: 'stream_open'; streamId: string; url: string; headers?: [string, string][] }
  | { op: 'stream_close'; streamId: string }
  | { op: 'clipboard_write_text'; text: string; secret?: boolean }
  | { op: 'clipboard_read_text' }
  | { op: 'open_url'; url: string }
  | { op: 'reveal_file'; path: string }
  | { op: 'deep_links_current' }
  | ({ op: 'window'; action: WindowAction; label?: string } & Record<string, unknown>);

export type WindowAction =
  | 'show'
  | 'hide'
  | 'center'
  | 'set_focus'
  | 'close'
  | 'set_size'
  | 'is_visible'
  | 'is_focused'
  | 'inner_size'
  | 'title'
  | 'scale_factor';

/** An event delivered by the host: a name and a JSON payload. */
export interface HostEvent {
  event: string;
  payload: unknown;
}

/**
 * The transport under the bridge client. The real one talks to the native host; tests install
 * a fake (see `@/bridge/fake`) with `installBridge`.
 */
export interface Bridge {
  /** Sends one message; resolves with the host's JSON answer or rejects with its error text. */
  post(message: HostMessage): Promise<unknown>;
  /** Starts handing host events to `dispatch`; the returned function stops it. */
  connect(dispatch: (event: HostEvent) => void): () => void;
}

/** What the host tells every page at start. */
export interface HostSettings {
  label: string;
  apiUrl: string;
  websiteUrl: string;
  breachUrl: string;
  productName: string;
  version: string;
  identifier: string;
}

export interface HttpRequest {
  method: string;
  url: string;
  headers: [string, string][];
  body?: Uint8Array;
  /** Aborting cancels the request; the send then rejects with "Request cancelled". */
  signal?: AbortSignal;
}

export interface HttpResponse {
  status: number;
  headers: [string, string][];
  /** The body's bytes (empty when there is none). */
  readonly body: Uint8Array;
  /** The body as UTF-8 text; a text or JSON answer arrives as text and is not re-encoded. */
  text(): string;
}

/** The window the page runs in. */
export interface CurrentWindow {
  show(): Promise<void>;
  hide(): Promise<void>;
  center(): Promise<void>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  isVisible(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<() => void>;
}

/** A server-sent event of a stream the page opened. */
export interface StreamEvent {
  event: string;
  data: string;
  id: string;
}

export interface StreamOptions {
  url: string;
  headers: [string, string][];
  onEvent(event: StreamEvent): void;
  /** The stream ended by itself (the service closed it, the network broke); told once. */
  onEnded(reason: string): void;
}

/** An open stream: `close` ends it; no event or end is told after. */
export interface OpenStream {
  status: number;
  close(): void;
}

/** The sealed copy of the vault the host keeps for an account and service address. */
export interface VaultCacheRecord {
  /** Standard base64 of the page's sealed bytes. */
  sealed: string;
  salt: string;
  kdfIterations: number;
}
