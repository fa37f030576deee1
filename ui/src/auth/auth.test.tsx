// Sign-in and unlock through the real shell against the real reference service on loopback.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge, type FakeBridgeOptions } from '@/bridge/fake';
import { App } from '@/shell/App';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('sign-in and unlock against the reference service');

const PASSWORD = 'correct horse battery staple';

// Key derivation dominates here (600000 rounds per attempt), so waits are generous.
describe.skipIf(!binary)(
  'sign-in and unlock against the reference service',
  { timeout: 90000 },
  () => {
    let service: ReferenceService;

    beforeAll(async () => {
      service = await startReferenceService(binary!);
      service.createAccount('verified@example.com', PASSWORD, { verified: true });
      service.createAccount('unverified@example.com', PASSWORD);
    });
    afterAll(() => service?.stop());
    beforeEach(() => window.history.replaceState(null, '', '/'));

    function start(options: FakeBridgeOptions = {}): FakeBridge {
      const bridge = createFakeBridge({ apiUrl: service.apiUrl, ...options });
      installBridge(bridge);
      render(<App />);
      return bridge;
    }

    async function status(path: string, token: string): Promise<number> {
      const answer = await fetch(`${service.apiUrl}${path}`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      return answer.status;
    }

    async function submitSignIn(email: string, password: string) {
      const user = userEvent.setup();
      await user.type(await screen.findByLabelText('Email'), email);
      await user.type(screen.getByLabelText('Master password'), password);
      await user.click(screen.getByRole('button', { name: 'Log in' }));
    }

    it('signs in, stores the service form of the address, and unlocks after a restart', async () => {
      const bridge = start();
      await submitSignIn('  Verified@Example.COM ', PASSWORD);
      expect(screen.getByRole('button', { name: 'Logging in…' })).toBeDisabled();
      await screen.findByRole('button', { name: 'Lock vault' }, { timeout: 30000 });
      const saved = bridge.storedSession;
      expect(saved).toMatchObject({ email: 'verified@example.com', kdfIterations: 600000 });

      // A new page with the stored record: the unlock screen, then the vault with a new token.
      const restarted = createFakeBridge({ apiUrl: service.apiUrl, storedSession: saved });
      installBridge(restarted);
      cleanup();
      render(<App />);
      const user = userEvent.setup();
      await user.type(await screen.findByLabelText('Master password'), PASSWORD);
      await user.click(screen.getByRole('button', { name: 'Unlock' }));
      await waitFor(() => expect(restarted.storedSession?.token).not.toBe(saved?.token), {
        timeout: 30000,
      });
      expect(restarted.commandCalls('keychain_load_session')).toHaveLength(1);

      // The replaced token was ended: one active session, and the old bearer is refused.
      const fresh = restarted.storedSession!.token;
      await waitFor(async () => expect(await status('/auth/me', saved!.token)).toBe(401));
      const sessions = await fetch(`${service.apiUrl}/sessions`, {
        headers: { Authorization: `Bearer ${fresh}` },
      }).then((r) => r.json() as Promise<{ data: { is_current: boolean }[] }>);
      expect(sessions.data.map((s) => s.is_current)).toEqual([true]);
    });

    it('shows the service refusal for a wrong password and stores nothing', async () => {
      const refusal = await fetch(`${service.apiUrl}/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: 'verified@example.com', auth_key_hash: 'AAAA' }),
      }).then((r) => r.json() as Promise<{ message: string }>);
      const bridge = start();
      await submitSignIn('verified@example.com', 'not the password');
      expect(await screen.findByRole('alert', {}, { timeout: 30000 })).toHaveTextContent(
        refusal.message,
      );
      expect(screen.getByLabelText('Email')).toHaveValue('verified@example.com');
      expect(screen.getByLabelText('Master password')).toHaveValue('not the password');
      expect(bridge.storedSession).toBeNull();
    });

    it('says the service cannot be reached', async () => {
      start({ apiUrl: 'http://127.0.0.1:1/api' });
      await submitSignIn('verified@example.com', PASSWORD);
      expect(await screen.findByRole('alert')).toHaveTextContent(
        'Could not reach Orvelle. Check your connection.',
      );
    });

    it('keeps an unverified account out of the vault and stores nothing', async () => {
      const bridge = start();
      await submitSignIn('unverified@example.com', PASSWORD);
      expect(
        await screen.findByText(
          'Verify your email before using unverified@example.com in the desktop app — check your inbox for the link.',
          {},
          { timeout: 30000 },
        ),
      ).toBeInTheDocument();
      const user = userEvent.setup();
      await user.click(screen.getByRole('button', { name: 'Resend verification email' }));
      expect(await screen.findByText('Verification email sent.')).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: 'Back' }));
      expect(screen.getByLabelText('Email')).toHaveValue('unverified@example.com');
      // Leaving the panel ends the token it kept for resending.
      const logout = await waitFor(() => {
        const call = bridge.calls.find((m) => m.op === 'http_send' && m.url.endsWith('/logout'));
        expect(call).toBeDefined();
        return call as Extract<typeof call, { op: 'http_send' }>;
      });
      const bearer = logout.headers.find(([name]) => name === 'Authorization')![1];
      await waitFor(async () =>
        expect(await status('/auth/me', bearer.replace('Bearer ', ''))).toBe(401),
      );
      expect(bridge.storedSession).toBeNull();
      expect(bridge.commandCalls('keychain_save_session')).toEqual([]);
      expect(screen.queryByRole('button', { name: 'Lock vault' })).not.toBeInTheDocument();
    });
  },
);
