// The Referrals screen against the reference service: the code and link, copying the link,
// sending invitations and how they read once they expire.
import { cleanup, configure, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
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
import { signInTestAccount } from '@/testing/serviceAccount';
import { ReferralsScreen } from './ReferralsScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the Referrals screen against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

describe.skipIf(!binary)('Referrals screen', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let context: RouteContext;
  let bridge: FakeBridge;

  beforeAll(async () => {
    service = await startReferenceService(binary!, ['--insecure-test-clock']);
    service.createAccount('dana@example.com', PASSWORD, { verified: true });
    const account = await signInTestAccount(service.apiUrl, 'dana@example.com', PASSWORD);
    context = {
      session: { token: account.token, email: 'dana@example.com', salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
  }, 120_000);
  afterAll(() => service?.stop());
  beforeEach(() => {
    cleanup();
    bridge = createFakeBridge({ apiUrl: service.apiUrl });
    installBridge(bridge);
  });

  function renderScreen() {
    render(
      <ToastArea>
        <RouteContextContext.Provider value={context}>
          <MemoryRouter>
            <ReferralsScreen />
          </MemoryRouter>
        </RouteContextContext.Provider>
      </ToastArea>,
    );
  }

  it('shows the code and link, copies the link, and sends invitations', async () => {
    const user = userEvent.setup();
    renderScreen();
    const card = screen.getByRole('region', { name: 'Your referral code' });
    // Before the info arrives the reward counts the usual three friends.
    expect(card).toHaveTextContent(
      'Get 3 friends to become active paid members and earn a free month of Pro.',
    );
    const link = (await within(card).findByLabelText('Referral link')) as HTMLInputElement;
    const code = card.querySelector('.teams-code')!.textContent!;
    expect(code).not.toBe('');
    expect(link.value).toContain(`ref=${code}`);
    expect(
      within(card).getByRole('progressbar', { name: 'Active paid referrals' }),
    ).toHaveAttribute('aria-valuenow', '0');

    await user.click(within(card).getByRole('button', { name: 'Copy link' }));
    await screen.findByText('Referral link copied.');
    expect(bridge.clipboardText).toBe(link.value);
    expect(bridge.clipboardSecret).toBe(false);

    const invite = screen.getByRole('region', { name: 'Invite by email' });
    await within(invite).findByText("You haven't invited anyone yet.");
    const field = within(invite).getByLabelText('Email address');
    const send = within(invite).getByRole('button', { name: 'Send invite' });
    expect(send).toBeDisabled();
    await user.type(field, '  friend@example.com ');
    await user.click(send);
    await screen.findByText('Invitation sent.');
    expect(field).toHaveValue('');
    const sent = within(invite).getByRole('list', { name: 'Sent invitations' });
    expect(within(sent).getByText('friend@example.com')).toBeInTheDocument();
    expect(within(sent).getByText('Pending').closest('[data-tone]')).toHaveAttribute(
      'data-tone',
      'neutral',
    );
    expect(within(sent).getByText(/^Expires /)).toBeInTheDocument();

    // The service's refusal (one pending invitation per address) shows under the form.
    await user.type(field, 'friend@example.com');
    await user.click(send);
    const refusal = await within(invite).findByRole('alert');
    expect(refusal.textContent).not.toBe('');
    expect(within(sent).getAllByRole('listitem')).toHaveLength(1);
  });

  it('shows an expired invitation in the danger colour', async () => {
    const clock = await fetch(`${service.apiUrl}/testing/clock`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ advance_hours: 15 * 24 }),
    });
    expect(clock.ok).toBe(true);
    renderScreen();
    const sent = await screen.findByRole('list', { name: 'Sent invitations' });
    expect(within(sent).getByText('Expired').closest('[data-tone]')).toHaveAttribute(
      'data-tone',
      'danger',
    );
  });
});
