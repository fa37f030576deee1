// The Referrals screen against the reference service: the code and link, copying the link,
// sending invitations and how they read once they expire.
import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect, it } from 'vitest';
import { describeWithService } from '@/testing/serviceFixture';
import { ReferralsScreen } from './ReferralsScreen';

describeWithService(
  'Referrals screen',
  { serviceArgs: ['--insecure-test-clock'], accounts: ['dana@example.com'] },
  (fixture) => {
    const renderScreen = () => fixture.renderScreen(<ReferralsScreen />);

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
      expect(fixture.bridge.clipboardText).toBe(link.value);
      expect(fixture.bridge.clipboardSecret).toBe(false);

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
      const clock = await fetch(`${fixture.service.apiUrl}/testing/clock`, {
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
  },
);
