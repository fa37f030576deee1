// The only way from a page to the host. See docs/bridge.md for the protocol underneath.
export {
  clipboardReadText,
  clipboardWriteText,
  currentWindow,
  emit,
  emitTo,
  getSettings,
  getStartLinks,
  httpSend,
  installBridge,
  invoke,
  listen,
  onNewLinks,
  openUrl,
  revealFile,
} from './client';
export type {
  Bridge,
  CurrentWindow,
  HostEvent,
  HostMessage,
  HostSettings,
  HttpRequest,
  HttpResponse,
  WindowAction,
} from './types';
