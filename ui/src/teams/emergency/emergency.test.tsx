// Emergency access against the reference service with real WebCrypto: Alice names Dave, Dave
// asks, the service holds the key back until the wait is over, then Dave reads Alice's vault
// until she removes him.
import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, expect, it } from 'vitest';
import {
  ApiError,
  grantEmergencyAccess,
  listEmergencyAccess,
  me,
  requestEmergencyAccess,
} from '@/api';
import { importPublicKeyB64, rsaEncryptB64 } from '@/crypto';
import { ensureKeyPair, loadUserRecord, lookupPublicKey } from '@/keys';
import { describeWithService } from '@/testing/serviceFixture';
import { createVaultItem } from '@/vault';
import { EmergencyAccessScreen } from './EmergencyAccessScreen';
import {
  VAULT_KEY_MISMATCH,
  loadEmergencyGrants,
  openEmergencyVault,
  regrantEmergencyContacts,
} from './emergencyAccess';

describeWithService(
  'emergency access screen',
  {
    serviceArgs: ['--insecure-test-clock'],
    accounts: ['alice', 'dave', 'carol', 'nokey'].map((name) => `${name}@example.com`),
    timeout: 180_000,
  },
  (fixture) => {
    const account = (name: string) => fixture.account(`${name}@example.com`);
    const renderAs = (name: string) =>
      fixture.renderScreen(<EmergencyAccessScreen />, { as: `${name}@example.com` });

    beforeAll(async () => {
      await createVaultItem(account('alice').token, account('alice').encKey, 'card', {
        name: 'Travel card',
        cardholderName: 'Alice',
        cardNumber: '4111 1111 1111 1111',
        notes: '',
      });
    });

    async function advanceServiceClock(hours: number) {
      const response = await fetch(`${fixture.service.apiUrl}/testing/clock`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ advance_hours: hours }),
      });
      expect(response.status).toBe(200);
    }

    function refusal(promise: Promise<unknown>): Promise<{ status: number; message: string }> {
      return promise.then(
        () => ({ status: 200, message: '' }),
        (error: unknown) => {
          expect(error).toBeInstanceOf(ApiError);
          return { status: (error as ApiError).status, message: (error as ApiError).message };
        },
      );
    }

    const sentRequests = () =>
      fixture.bridge.calls.flatMap((m) => (m.op === 'http_send' ? [`${m.method} ${m.url}`] : []));

    it('takes Dave from naming through the wait to a read-only vault, until Alice removes him', async () => {
      const user = userEvent.setup();
      // Opening the screen gives Dave the key pair an owner needs to name him, without a word.
      renderAs('dave');
      await screen.findByText('Nobody has trusted you as an emergency contact yet.');
      await waitFor(async () =>
        expect(((await me(account('dave').token)) as { has_keypair: boolean }).has_keypair).toBe(
          true,
        ),
      );
      cleanup();

      // Alice's form: an empty address is refused here; an address without a key pair by the lookup.
      renderAs('alice');
      await screen.findByText("You haven't added any emergency contacts yet.");
      const field = screen.getByLabelText("Contact's email");
      await user.click(screen.getByRole('button', { name: 'Add contact' }));
      expect(await screen.findByText('Enter an email address.')).toBeTruthy();
      const grantsSent = () => sentRequests().filter((r) => /^POST .*\/emergency-access$/.test(r));
      expect(sentRequests().some((r) => r.includes('lookup-public-key'))).toBe(false);
      await user.type(field, 'nokey@example.com');
      await user.click(screen.getByRole('button', { name: 'Add contact' }));
      expect(
        await screen.findByText('No account with a key pair uses this email address.'),
      ).toBeTruthy();
      expect(grantsSent()).toEqual([]);

      await user.clear(field);
      await user.type(field, '  dave@example.com ');
      await user.selectOptions(screen.getByLabelText('Wait period'), '24 hours');
      await user.click(screen.getByRole('button', { name: 'Add contact' }));
      await screen.findByText('Emergency contact added.');
      expect((field as HTMLInputElement).value).toBe('');
      expect((screen.getByLabelText('Wait period') as HTMLSelectElement).value).toBe('24');
      const trusted = await screen.findByRole('list', { name: "People I've trusted" });
      expect(await within(trusted).findByText('dave@example.com')).toBeTruthy();
      expect(within(trusted).getByText('Active · 24h wait')).toBeTruthy();
      cleanup();

      // Dave asks; the service keeps the key back until the wait is over.
      renderAs('dave');
      const trustedFor = await screen.findByRole('list', { name: "Accounts I'm trusted for" });
      await user.click(within(trustedFor).getByRole('button', { name: 'Request access' }));
      await screen.findByText('Request sent — the owner has been notified.');
      await screen.findByText(/^Waiting until /);
      expect(screen.queryByRole('button', { name: 'View vault' })).toBeNull();
      const listed = (await listEmergencyAccess(account('dave').token)) as {
        granted_to_me: Array<{ id: string }>;
      };
      const grantId = listed.granted_to_me[0]!.id;
      expect(
        await refusal(openEmergencyVault(account('dave').token, grantId, account('dave').encKey)),
      ).toEqual({ status: 403, message: "Access hasn't been approved yet." });
      cleanup();

      await advanceServiceClock(24);
      renderAs('dave');
      await user.click(await screen.findByRole('button', { name: 'View vault' }));
      const dialog = await screen.findByRole('dialog', {
        name: "alice@example.com's vault (read-only)",
      });
      const row = await within(dialog).findByRole('button', { name: 'Travel card' });
      await user.click(row);
      expect(row.getAttribute('aria-expanded')).toBe('true');
      // Values in full, labels from the member names, empty members left out.
      expect(within(dialog).getByText('Card Number')).toBeTruthy();
      expect(within(dialog).getByText('4111 1111 1111 1111')).toBeTruthy();
      expect(within(dialog).queryByText('Notes')).toBeNull();
      await user.click(row);
      expect(within(dialog).queryByText('Card Number')).toBeNull();
      cleanup();

      // Alice removes Dave; from then on the service doesn't know the grant for him.
      renderAs('alice');
      const list = await screen.findByRole('list', { name: "People I've trusted" });
      expect(within(list).getByText('Approved — ready to view · 24h wait')).toBeTruthy();
      await user.click(within(list).getByRole('button', { name: 'Remove' }));
      await screen.findByText('Emergency contact removed.');
      await screen.findByText("You haven't added any emergency contacts yet.");
      expect(
        await refusal(openEmergencyVault(account('dave').token, grantId, account('dave').encKey)),
      ).toMatchObject({ status: 404 });
    });

    it('says so when the key Dave was given opens none of the items', async () => {
      const user = userEvent.setup();
      const carol = account('carol');
      await createVaultItem(carol.token, carol.encKey, 'note', { name: 'Will', notes: 'x' });
      // Carol's grant carries a key that isn't her encryption key (as after a password change).
      const found = await lookupPublicKey(carol.token, 'dave@example.com');
      const wrong = await rsaEncryptB64(
        crypto.getRandomValues(new Uint8Array(32)),
        await importPublicKeyB64(found.public_key),
      );
      await grantEmergencyAccess(carol.token, {
        contact_email: 'dave@example.com',
        wrapped_vault_key: wrong,
        wait_hours: 24,
      });
      renderAs('dave');
      const carolsRow = (await screen.findByText('carol@example.com')).closest('li')!;
      await user.click(within(carolsRow).getByRole('button', { name: 'Request access' }));
      await screen.findByText('Request sent — the owner has been notified.');
      cleanup();
      await advanceServiceClock(24);
      renderAs('dave');
      await user.click(await screen.findByRole('button', { name: 'View vault' }));
      expect(await screen.findByText(VAULT_KEY_MISMATCH)).toBeTruthy();
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    });

    it('names every contact again with the new key after a password change', async () => {
      const alice = account('alice');
      const carol = account('carol');
      await ensureKeyPair(carol.token, await loadUserRecord(carol.token), carol.encKey);
      // Carol holds a key Alice no longer uses, as after a change of Alice's master password.
      const found = await lookupPublicKey(alice.token, 'carol@example.com');
      await grantEmergencyAccess(alice.token, {
        contact_email: 'carol@example.com',
        wrapped_vault_key: await rsaEncryptB64(
          crypto.getRandomValues(new Uint8Array(32)),
          await importPublicKeyB64(found.public_key),
        ),
        wait_hours: 168,
      });
      expect(await regrantEmergencyContacts(alice.token, alice.encKey)).toEqual([]);
      const grant = (await loadEmergencyGrants(carol.token)).grantedToMe.find(
        (g) => g.ownerEmail === 'alice@example.com',
      )!;
      expect(grant).toMatchObject({ status: 'active', waitHours: 168 });
      await requestEmergencyAccess(carol.token, grant.id);
      await advanceServiceClock(168);
      const items = await openEmergencyVault(carol.token, grant.id, carol.encKey);
      expect(items.map((item) => item.data.name)).toContain('Travel card');
    });
  },
);
