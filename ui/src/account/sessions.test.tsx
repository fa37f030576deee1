// The Sessions screen against the reference service: this device marked once, revoking another
// session (or all others) ends its token, a failed revoke shows the list as it really is.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ApiError, listSessions, me, revokeSession } from '@/api';
import { installBridge, type Bridge, type HostMessage } from '@/bridge';
import type { FakeBridge } from '@/bridge/fake';
import { signInTestAccount } from '@/testing/serviceAccount';
import { describeWithService, FIXTURE_PASSWORD } from '@/testing/serviceFixture';
import { sessionDate } from './sessionRecords';
import { SessionsScreen } from './SessionsScreen';

const EMAIL = 'roamer@example.com';

function listCalls(bridge: FakeBridge, path: string): number {
  return bridge.calls.filter(
    (m) => m.op === 'http_send' && m.method === 'GET' && m.url.endsWith(`/api${path}`),
  ).length;
}

describeWithService('Sessions screen', { proxy: true, accounts: [EMAIL] }, (fixture) => {
  const renderScreen = () => fixture.renderScreen(<SessionsScreen />);

  async function activeTable() {
    const table = await screen.findByRole('table', { name: 'Active sessions' });
    await waitFor(() => expect(within(table).queryByText('Loading…')).toBeNull());
    return table;
  }

  it('alone: nothing to revoke; gaps read "Unknown device", "None", "Never" or the date as given', async () => {
    fixture.proxy.rule = ({ method, path }) =>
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
    const other = await signInTestAccount(fixture.proxy.apiUrl, EMAIL, FIXTURE_PASSWORD);
    installBridge(fixture.bridge);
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
    expect(listCalls(fixture.bridge, '/sessions')).toBe(1);
    await waitFor(() => expect(listCalls(fixture.bridge, '/sessions/previous')).toBe(2));
    const history = await screen.findByRole('table', { name: 'Previous sessions' });
    await waitFor(() => expect(within(history).getAllByRole('row')).toHaveLength(2));

    const refused = await me(other.token).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(ApiError);
    expect((refused as ApiError).status).toBe(401);
  });

  it('revokes every other session at once; this device stays signed in', async () => {
    const others = [
      await signInTestAccount(fixture.proxy.apiUrl, EMAIL, FIXTURE_PASSWORD),
      await signInTestAccount(fixture.proxy.apiUrl, EMAIL, FIXTURE_PASSWORD),
    ];
    installBridge(fixture.bridge);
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
    expect(listCalls(fixture.bridge, '/sessions')).toBe(1);
    await waitFor(() => expect(listCalls(fixture.bridge, '/sessions/previous')).toBe(2));

    for (const other of others) {
      const refused = await me(other.token).catch((error: unknown) => error);
      expect((refused as ApiError).status).toBe(401);
    }
    expect(await me(fixture.account(EMAIL).token)).toBeTruthy();
  });

  it('after a revoke that fails because the session already ended, the stale row goes', async () => {
    await signInTestAccount(fixture.proxy.apiUrl, EMAIL, FIXTURE_PASSWORD);
    installBridge(fixture.bridge);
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
    const listed = (await listSessions(fixture.account(EMAIL).token)) as {
      data: { id: string; is_current: boolean }[];
    };
    await revokeSession(fixture.account(EMAIL).token, listed.data.find((s) => !s.is_current)!.id);
    const loadsBefore = listCalls(fixture.bridge, '/sessions');

    const dialog = screen.getByRole('dialog', { name: 'Revoke this session?' });
    await user.click(within(dialog).getByRole('button', { name: 'Revoke session' }));
    await screen.findByText('This session could not be found or has already ended.');
    await waitFor(() => expect(within(table).getAllByRole('row')).toHaveLength(2));
    expect(listCalls(fixture.bridge, '/sessions')).toBe(loadsBefore + 1);
    expect(screen.queryByRole('dialog', { name: 'Revoke this session?' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Revoke all other sessions' })).toBeDisabled();
  });

  it('an older answer that arrives after a newer one is dropped', async () => {
    await signInTestAccount(fixture.proxy.apiUrl, EMAIL, FIXTURE_PASSWORD);
    // The first history load is answered by the service at once but handed to the page late.
    let answered: Promise<unknown> | null = null;
    let deliver: (() => void) | null = null;
    const late: Bridge = {
      connect: (dispatch) => fixture.bridge.connect(dispatch),
      post: (message: HostMessage) => {
        if (
          answered ||
          message.op !== 'http_send' ||
          message.method !== 'GET' ||
          !message.url.endsWith('/api/sessions/previous')
        )
          return fixture.bridge.post(message);
        const answer = fixture.bridge.post(message);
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
