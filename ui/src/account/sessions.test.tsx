// The Sessions screen against the reference service: this device marked once, revoking another
// session (or all others) ends its token, a failed revoke shows the list as it really is.
import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ApiError, listSessions, me, revokeSession } from '@/api';
import { installBridge, type Bridge, type HostMessage } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount the screen without the whole unlocked layout.
import { RouteContextContext, type RouteContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { signInTestAccount } from '@/testing/serviceAccount';
import { sessionDate } from './sessionRecords';
import { SessionsScreen } from './SessionsScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the Sessions screen against the reference service');

const PASSWORD = 'correct horse battery staple';
const EMAIL = 'roamer@example.com';
configure({ asyncUtilTimeout: 15_000 });

function listCalls(bridge: FakeBridge, path: string): number {
  return bridge.calls.filter(
    (m) => m.op === 'http_send' && m.method === 'GET' && m.url.endsWith(`/api${path}`),
  ).length;
}

describe.skipIf(!binary)('Sessions screen', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let proxy: ServiceProxy;
  let context: RouteContext;
  let bridge: FakeBridge;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    proxy = await startServiceProxy(service.apiUrl);
    service.createAccount(EMAIL, PASSWORD, { verified: true });
    const account = await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD);
    context = {
      session: { token: account.token, email: EMAIL, salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
  }, 120_000);
  afterAll(async () => {
    await proxy?.stop();
    await service?.stop();
  });
  beforeEach(() => {
    proxy.rule = null;
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl });
    installBridge(bridge);
  });

  function renderScreen() {
    return render(
      <ToastArea>
        <RouteContextContext.Provider value={context}>
          <MemoryRouter>
            <SessionsScreen />
          </MemoryRouter>
        </RouteContextContext.Provider>
      </ToastArea>,
    );
  }

  async function activeTable() {
    const table = await screen.findByRole('table', { name: 'Active sessions' });
    await waitFor(() => expect(within(table).queryByText('Loading…')).toBeNull());
    return table;
  }

  it('alone: nothing to revoke; gaps read "Unknown device", "None", "Never" or the date as given', async () => {
    proxy.rule = ({ method, path }) =>
      method === 'GET' && path === '/sessions'
        ? {
            status: 200,
            body: {
              data: [
                { id: 'a', device_name: '', last_active_at: 'last Tuesday', is_current: true },
              ],
            },
          }
        : undefined;
    renderScreen();
    const table = await activeTable();
    const row = within(table).getAllByRole('row')[1]!;
    expect(
      within(row)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual(['Unknown device', 'None', 'last Tuesday', 'This device', 'Revoke']);
    expect(within(row).getByRole('button', { name: 'Revoke' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Revoke all other sessions' })).toBeDisabled();
    expect(await screen.findByText('No previous sessions.')).toBeTruthy();
  });

  it('revokes another session without reloading the active list; its token is refused', async () => {
    const other = await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD);
    installBridge(bridge);
    const user = userEvent.setup();
    renderScreen();
    const table = await activeTable();
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    expect(within(table).getAllByText('This device')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Revoke all other sessions' })).toBeEnabled();

    const otherRow = within(table)
      .getAllByRole('row')
      .slice(1)
      .find((row) => !within(row).queryByText('This device'))!;
    await user.click(within(otherRow).getByRole('button', { name: 'Revoke' }));
    const dialog = screen.getByRole('dialog', { name: 'Revoke this session?' });
    expect(dialog.textContent).toContain('will be signed out immediately.');
    await user.click(within(dialog).getByRole('button', { name: 'Revoke session' }));
    await screen.findByText('Session revoked.');
    expect(within(table).getAllByRole('row')).toHaveLength(2);
    expect(listCalls(bridge, '/sessions')).toBe(1);
    await waitFor(() => expect(listCalls(bridge, '/sessions/previous')).toBe(2));
    const history = await screen.findByRole('table', { name: 'Previous sessions' });
    await waitFor(() => expect(within(history).getAllByRole('row')).toHaveLength(2));

    const refused = await me(other.token).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(ApiError);
    expect((refused as ApiError).status).toBe(401);
  });

  it('revokes every other session at once; this device stays signed in', async () => {
    const others = [
      await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD),
      await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD),
    ];
    installBridge(bridge);
    const user = userEvent.setup();
    renderScreen();
    const table = await activeTable();
    const listed = within(table).getAllByRole('row').length - 1;
    expect(listed).toBeGreaterThanOrEqual(3);

    await user.click(screen.getByRole('button', { name: 'Revoke all other sessions' }));
    const dialog = screen.getByRole('dialog', { name: 'Revoke all other sessions?' });
    await user.click(within(dialog).getByRole('button', { name: 'Revoke all others' }));
    await screen.findByText('All other sessions were revoked.');
    expect(within(table).getAllByRole('row')).toHaveLength(2);
    expect(within(table).getByText('This device')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Revoke all other sessions' })).toBeDisabled();
    expect(listCalls(bridge, '/sessions')).toBe(1);
    await waitFor(() => expect(listCalls(bridge, '/sessions/previous')).toBe(2));

    for (const other of others) {
      const refused = await me(other.token).catch((error: unknown) => error);
      expect((refused as ApiError).status).toBe(401);
    }
    expect(await me(context.session.token)).toBeTruthy();
  });

  it('after a revoke that fails because the session already ended, the stale row goes', async () => {
    await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD);
    installBridge(bridge);
    const user = userEvent.setup();
    renderScreen();
    const table = await activeTable();
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    const stale = within(table)
      .getAllByRole('row')
      .slice(1)
      .find((row) => !within(row).queryByText('This device'))!;
    await user.click(within(stale).getByRole('button', { name: 'Revoke' }));

    // Ended from elsewhere while the dialog is open.
    const listed = (await listSessions(context.session.token)) as {
      data: { id: string; is_current: boolean }[];
    };
    await revokeSession(context.session.token, listed.data.find((s) => !s.is_current)!.id);
    const loadsBefore = listCalls(bridge, '/sessions');

    const dialog = screen.getByRole('dialog', { name: 'Revoke this session?' });
    await user.click(within(dialog).getByRole('button', { name: 'Revoke session' }));
    await screen.findByText('This session could not be found or has already ended.');
    await waitFor(() => expect(within(table).getAllByRole('row')).toHaveLength(2));
    expect(listCalls(bridge, '/sessions')).toBe(loadsBefore + 1);
    expect(screen.queryByRole('dialog', { name: 'Revoke this session?' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Revoke all other sessions' })).toBeDisabled();
  });

  it('an older answer that arrives after a newer one is dropped', async () => {
    await signInTestAccount(proxy.apiUrl, EMAIL, PASSWORD);
    // The first history load is answered by the service at once but handed to the page late.
    let answered: Promise<unknown> | null = null;
    let deliver: (() => void) | null = null;
    const late: Bridge = {
      connect: (dispatch) => bridge.connect(dispatch),
      post: (message: HostMessage) => {
        if (
          answered ||
          message.op !== 'http_send' ||
          message.method !== 'GET' ||
          !message.url.endsWith('/api/sessions/previous')
        )
          return bridge.post(message);
        const answer = bridge.post(message);
        answered = answer;
        return new Promise((resolve, reject) => {
          deliver = () => void answer.then(resolve, reject);
        });
      },
    };
    installBridge(late);
    const user = userEvent.setup();
    renderScreen();
    const table = await activeTable();
    await waitFor(() => expect(answered).not.toBeNull());
    await answered;
    const other = within(table)
      .getAllByRole('row')
      .slice(1)
      .find((row) => !within(row).queryByText('This device'))!;
    await user.click(within(other).getByRole('button', { name: 'Revoke' }));
    const dialog = screen.getByRole('dialog', { name: 'Revoke this session?' });
    await user.click(within(dialog).getByRole('button', { name: 'Revoke session' }));
    await screen.findByText('Session revoked.');
    const history = screen.getByRole('table', { name: 'Previous sessions' });
    // The first load is still held, so rows here are the reload's, the ended session among them.
    await waitFor(() => expect(within(history).queryByText('Loading…')).toBeNull());
    const rows = within(history).getAllByRole('row').length;
    expect(rows).toBeGreaterThanOrEqual(2);

    // The answer from before the revoke, one ended session short, now arrives last.
    await act(async () => {
      deliver!();
      await answered;
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(within(history).getAllByRole('row')).toHaveLength(rows);
  });
});

describe('session dates', () => {
  it.each([
    ['', 'Never'],
    ['not a date', 'not a date'],
  ])('%j reads %j', (value, shown) => {
    expect(sessionDate(value)).toBe(shown);
  });

  it('formats a date with year, short month, day and minutes', () => {
    const shown = sessionDate('2025-01-05T15:07:00Z');
    expect(shown).toMatch(/2025/);
    expect(shown).toMatch(/:07/);
    expect(shown).not.toContain('Invalid');
  });
});
