// The transport to the native host: WebKit's script message handler "orvelle" (with reply) for
// page → host, and `window.__orvelleDispatch` which the host evaluates for host → page events.
// Only the bridge client may use this file.
import type { Bridge, HostEvent, HostMessage } from './types';

interface OrvelleMessageHandler {
  postMessage(message: HostMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { orvelle?: OrvelleMessageHandler } };
    __orvelleDispatch?: (event: unknown) => void;
  }
}

export function createHostBridge(): Bridge {
  return {
    post(message) {
      const handler = window.webkit?.messageHandlers?.orvelle;
      if (!handler) {
        return Promise.reject(
          new Error('This page runs outside the Orvelle desktop program, so the host is missing.'),
        );
      }
      // WebKit rejects with an Error carrying the host's text already.
      return handler.postMessage(message);
    },
    connect(dispatch) {
      const receive = (event: unknown) => {
        if (isHostEvent(event)) dispatch(event);
      };
      window.__orvelleDispatch = receive;
      return () => {
        if (window.__orvelleDispatch === receive) delete window.__orvelleDispatch;
      };
    },
  };
}

function isHostEvent(value: unknown): value is HostEvent {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as { event?: unknown }).event === 'string'
  );
}
