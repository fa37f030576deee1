// A page for looking at the vault screens in a plain browser: a bridge that sends requests with
// fetch through the dev server's proxy, and a session prepared by sign-in.mjs. Not shipped.
import '@/assets/styles.css';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, useRoutes, type RouteObject } from 'react-router-dom';
import { installBridge, type Bridge, type HostMessage } from '@/bridge';
import { decodeBase64, encodeBase64 } from '@/crypto';
import { ToastArea } from '@/kit';
import { RouteContextContext } from '@/shell/ShellContext';
import { vaultRoutes } from '@/vault';

const bridge: Bridge = {
  async post(message: HostMessage) {
    const m = message as unknown as Record<string, unknown>;
    switch (m.op) {
      case 'hello':
        return {
          label: 'main',
          apiUrl: `${location.origin}/api`,
          websiteUrl: '',
          breachUrl: '',
          productName: 'Orvelle',
          version: '0',
          identifier: 'preview',
        };
      case 'http_send': {
        const url = new URL(String(m.url));
        const response = await fetch(url.pathname + url.search, {
          method: String(m.method),
          headers: m.headers as [string, string][],
          body: m.body ? decodeBase64(String(m.body)) : undefined,
        });
        const body = new Uint8Array(await response.arrayBuffer());
        return { status: response.status, headers: [], body: encodeBase64(body) };
      }
      default:
        return null;
    }
  },
  connect: () => () => {},
};

async function main() {
  installBridge(bridge);
  const session = (await (await fetch('/preview-session.json')).json()) as {
    token: string;
    email: string;
    salt: string;
    kdfIterations: number;
    encKeyB64: string;
  };
  const encKey = await crypto.subtle.importKey(
    'raw',
    decodeBase64(session.encKeyB64),
    'AES-GCM',
    true,
    ['encrypt', 'decrypt'],
  );
  const path = new URLSearchParams(location.search).get('path') ?? '/';
  function Routes() {
    return useRoutes(vaultRoutes as RouteObject[]);
  }
  createRoot(document.getElementById('root')!).render(
    <ToastArea>
      <RouteContextContext.Provider value={{ session, encKey }}>
        <MemoryRouter initialEntries={[path]}>
          <div style={{ padding: 32 }}>
            <Routes />
          </div>
        </MemoryRouter>
      </RouteContextContext.Provider>
    </ToastArea>,
  );
}
void main();
