// Sign-in against a service that chooses its own key-derivation parameters: counts outside the
// safe range are refused before any key is derived and before anything is stored.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { deriveKeys } from '@/crypto';
import { ToastArea } from '@/kit';
import type { Session } from '@/shell';
import { SignInScreen } from './SignInScreen';
import { UNSAFE_KDF_MESSAGE, signIn, unlockSession } from './signIn';

// Deriving 10,000,000 rounds for real would take many seconds; what matters here is whether
// and with what count the derivation runs.
vi.mock('@/crypto', async (original) => ({
  ...(await original<typeof import('@/crypto')>()),
  deriveKeys: vi.fn(async () => ({ authKey: 'YXV0aA==', encKey: {} as CryptoKey })),
}));

interface Hostile {
  /** The count in the kdf-params answer (undefined: left out) and in the login answer. */
  kdfCount: number | undefined;
  loginCount: number;
  requests: string[];
}
const hostile: Hostile = { kdfCount: 600000, loginCount: 600000, requests: [] };
let apiUrl = '';
let server: http.Server;

beforeAll(async () => {
  server = http.createServer((request, response) => {
    hostile.requests.push(`${request.method} ${request.url}`);
    request.resume();
    request.on('end', () => {
      const send = (body: unknown) => {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify(body));
      };
      if (request.url === '/api/auth/kdf-params')
        return send({ salt: 'c2FsdA==', kdf_iterations: hostile.kdfCount });
      if (request.url === '/api/auth/login')
        return send({
          token: 'issued-token',
          user: { email: 'a@b.example', salt: 'c2FsdA==', kdf_iterations: hostile.loginCount },
        });
      response.writeHead(204).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  apiUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/api`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));
beforeEach(() => {
  hostile.requests = [];
  vi.mocked(deriveKeys).mockClear();
  installBridge(createFakeBridge({ apiUrl, websiteUrl: 'https://www.orvelle.example/' }));
});

describe('key-derivation parameters chosen by the service', () => {
  it.each<[string, number | undefined, number | null]>([
    ['99,999', 99_999, null],
    ['100,000', 100_000, 100_000],
    ['600,000', 600_000, 600_000],
    ['10,000,000', 10_000_000, 10_000_000],
    ['10,000,001', 10_000_001, null],
    ['absent', undefined, 600_000],
  ])('a count of %s in kdf-params', async (_case, count, derivedWith) => {
    hostile.kdfCount = count;
    hostile.loginCount = derivedWith ?? 600_000;
    const unlock = vi.fn(async () => undefined);
    const outcome = signIn('a@b.example', 'pw', unlock);
    if (derivedWith === null) {
      await expect(outcome).rejects.toThrow(UNSAFE_KDF_MESSAGE);
      expect(deriveKeys).not.toHaveBeenCalled();
      expect(hostile.requests).toEqual(['POST /api/auth/kdf-params']);
      expect(unlock).not.toHaveBeenCalled();
    } else {
      await expect(outcome).resolves.toEqual({ kind: 'unlocked' });
      expect(vi.mocked(deriveKeys).mock.calls[0]?.[2]).toBe(derivedWith);
      expect(unlock).toHaveBeenCalledTimes(1);
    }
  });

  it.each([1, 4_000_000_000])(
    'a login answer with a count of %i stores nothing and ends its token',
    async (count) => {
      hostile.kdfCount = 600_000;
      hostile.loginCount = count;
      const unlock = vi.fn(async () => undefined);
      await expect(signIn('a@b.example', 'pw', unlock)).rejects.toThrow(UNSAFE_KDF_MESSAGE);
      expect(unlock).not.toHaveBeenCalled();
      await vi.waitFor(() => expect(hostile.requests).toContain('POST /api/auth/logout'));
    },
  );

  it('refuses to unlock a stored record with an unsafe count before deriving', async () => {
    const stored: Session = {
      token: 't',
      email: 'a@b.example',
      salt: 'c2FsdA==',
      kdfIterations: 1,
    };
    const unlock = vi.fn(async () => undefined);
    await expect(unlockSession(stored, 'pw', unlock)).rejects.toThrow(UNSAFE_KDF_MESSAGE);
    expect(deriveKeys).not.toHaveBeenCalled();
    expect(hostile.requests).toEqual([]);
  });

  it('shows the refusal under the form', async () => {
    hostile.kdfCount = 1;
    render(
      <ToastArea>
        <SignInScreen onUnlock={async () => undefined} />
      </ToastArea>,
    );
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Email'), 'a@b.example');
    await user.type(screen.getByLabelText('Master password'), 'pw');
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(UNSAFE_KDF_MESSAGE);
  });
});

describe('sign-up line', () => {
  it('opens the website sign-up page through the URL opener', async () => {
    const bridge = createFakeBridge({ apiUrl, websiteUrl: 'https://www.orvelle.example/' });
    installBridge(bridge);
    render(
      <ToastArea>
        <SignInScreen onUnlock={async () => undefined} />
      </ToastArea>,
    );
    expect(screen.getByText(/New to Orvelle\?/)).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Create an account' }));
    await vi.waitFor(() =>
      expect(bridge.openedUrls).toEqual(['https://www.orvelle.example/signup']),
    );
  });
});
