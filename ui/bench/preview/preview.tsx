// A page for looking at the vault screens in a plain browser: a bridge that sends requests with
// fetch through the dev server's proxy, and a session prepared by sign-in.mjs. Not shipped.
import '@/assets/styles.css';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, useRoutes, type RouteObject } from 'react-router-dom';
import { installBridge, type Bridge, type HostMessage } from '@/bridge';
import { decodeBase64, encodeBase64 } from '@/crypto';
import { ToastArea } from '@/kit';
import { RouteContextContext } from '@/shell/ShellContext';
import { listItems } from '@/api';
import { vaultRoutes } from '@/vault';
import { openItemRecords } from '@/vault/itemRecords';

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
  const params = new URLSearchParams(location.search);
  const path = params.get('path') ?? '/';
  if (params.has('bench')) void runBench(performance.now(), session, encKey);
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

const frame = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Waits, frame by frame, until the check holds; returns when it did. */
async function untilPainted(check: () => boolean): Promise<number> {
  for (;;) {
    await frame();
    if (check()) return performance.now();
  }
}

/**
 * With ?bench: the time from having the key to the first painted rows of /vault, then the time
 * from each keystroke of the search to the painted result. Figures go to the console.
 */
async function runBench(started: number, session: { token: string }, encKey: CryptoKey) {
  const rows = () => document.querySelectorAll('[data-testid="vault-row"]');
  const painted = await untilPainted(() => rows().length > 0);
  console.log(`BENCH first painted list: ${(painted - started).toFixed(1)} ms`);
  const input = document.querySelector<HTMLInputElement>('input[aria-label="Search vault"]')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  const text = 'alpha 12';
  const times: number[] = [];
  const type = async (value: string) => {
    const t = performance.now();
    setValue.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const query = value.trim().toLowerCase();
    await untilPainted(() => {
      const first = rows()[0]?.textContent?.toLowerCase() ?? '';
      return query === '' ? rows().length > 0 : first.includes(query) || rows().length === 0;
    });
    times.push(performance.now() - t);
  };
  for (let i = 1; i <= text.length; i++) await type(text.slice(0, i));
  for (let i = text.length - 1; i >= 0; i--) await type(text.slice(0, i));
  const sorted = [...times].sort((a, b) => a - b);
  console.log(
    `BENCH keystroke to painted result: median ${sorted[Math.floor(sorted.length / 2)]!.toFixed(1)} ms, worst ${sorted[sorted.length - 1]!.toFixed(1)} ms`,
  );
  console.log(`BENCH each keystroke: ${times.map((x) => x.toFixed(0)).join(', ')} ms`);
  // The shares of the first paint: the list request alone, then opening every record.
  let t = performance.now();
  const records = ((await listItems(session.token)) as { data: unknown[] }).data;
  const fetched = performance.now() - t;
  t = performance.now();
  await openItemRecords(records, encKey);
  console.log(
    `BENCH list request: ${fetched.toFixed(1)} ms; opening ${records.length} records at once: ${(performance.now() - t).toFixed(1)} ms`,
  );
}
