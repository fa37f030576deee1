// Opening the vault from the copy on this device when the service cannot be reached, against the
// reference vault service behind a loopback relay the test can cut: sign-in checks the password
// against the copy, the vault shows read-only under a banner, and it goes online by itself.
import { act, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { deriveKeys, sealText } from '@/crypto';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { App } from './App';

configure({ asyncUtilTimeout: 15_000 });

const email = 'offline@example.com';
const password = 'correct horse battery staple';
const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('offline vault tests');

/** Forwards to the service while up; while down every connection is cut, as a lost network is. */
async function startRelay(target: string) {
  const to = new URL(target);
  const relay = { down: false, apiUrl: '', stop: async () => undefined as void };
  const server = http.createServer((req, res) => {
    if (relay.down) {
      req.socket.destroy();
      return;
    }
    const forward = http.request(
      { host: to.hostname, port: to.port, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      },
    );
    forward.on('error', () => res.destroy());
    req.pipe(forward);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  relay.apiUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/api`;
  relay.stop = () =>
    new Promise<void>((done) => {
      server.closeAllConnections();
      server.close(() => done());
    });
  return relay;
}

describe.skipIf(!binary)('the vault offline', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let relay: Awaited<ReturnType<typeof startRelay>>;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    service.createAccount(email, password, { verified: true });
    const post = async (path: string, body: unknown, token?: string) => {
      const response = await fetch(`${service.apiUrl}${path}`, {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
        },
        body: JSON.stringify(body),
      });
      return (await response.json()) as Record<string, unknown>;
    };
    const params = await post('/auth/kdf-params', { email });
    const keys = await deriveKeys(password, params.salt as string, params.kdf_iterations as number);
    const login = await post('/auth/login', { email, auth_key_hash: keys.authKey });
    const sealed = await sealText(
      JSON.stringify({ name: 'Harbour bank', password: 'tide-table-42' }),
      keys.encKey,
    );
    await post('/vault/items', { type: 'login', ...sealed }, login.token as string);
    relay = await startRelay(service.apiUrl);
  });
  afterAll(async () => {
    await relay?.stop();
    await service?.stop();
  });

  it('opens from the copy with the right password only, read-only under a banner, and goes online again', async () => {
    const bridge = createFakeBridge({ apiUrl: relay.apiUrl });
    installBridge(bridge);
    const user = userEvent.setup();
    render(<App />);
    await user.type(await screen.findByLabelText('Email'), email);
    await user.type(screen.getByLabelText('Master password'), password);
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    await screen.findByRole('button', { name: 'Lock vault' });
    // The copy is written a moment after the first load.
    await waitFor(() => expect(bridge.vaultCopies.has(email)).toBe(true));
    await user.click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });

    relay.down = true;
    await user.type(screen.getByLabelText('Email'), email);
    await user.type(screen.getByLabelText('Master password'), 'wrong password');
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect master password.');
    expect(screen.queryByRole('button', { name: 'Lock vault' })).toBeNull();

    await user.clear(screen.getByLabelText('Master password'));
    await user.type(screen.getByLabelText('Master password'), password);
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    const banner = await screen.findByText(/^Offline — showing your vault as of /);
    expect(banner).toHaveTextContent(/Changes are paused until Orvelle can reach the service\.$/);
    await waitFor(() =>
      expect(bridge.quickSearchIndex.map((entry) => entry.name)).toEqual(['Harbour bank']),
    );
    expect(bridge.storedSession).toBeNull();
    // Quick search copies from what the store holds.
    act(() => bridge.deliver('quicksearch-copy', { id: bridge.quickSearchIndex[0]!.id }));
    await waitFor(() => expect(bridge.clipboardText).toBe('tide-table-42'));
    const add = screen.getByRole('button', { name: 'Add item' });
    expect(add).toBeDisabled();
    expect(add).toHaveAttribute('title', banner.textContent);
    // The item opens from what the store holds: the service cannot be asked.
    const links = await screen.findAllByRole('link', { name: /Harbour bank/ });
    await user.click(links[0]!);
    expect(await screen.findByRole('heading', { name: 'Harbour bank' })).toBeInTheDocument();

    relay.down = false;
    bridge.deliver('window-focus-changed', { focused: true });
    await waitFor(() => expect(screen.queryByText(/^Offline — /)).toBeNull());
    await user.click(screen.getByRole('link', { name: 'Home' }));
    expect(await screen.findByRole('button', { name: 'Add item' })).toBeEnabled();
    expect(bridge.storedSession?.token).toMatch(/./);
    await waitFor(() =>
      expect(bridge.quickSearchIndex.map((entry) => entry.name)).toEqual(['Harbour bank']),
    );
  });
});
