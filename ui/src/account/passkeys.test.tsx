// The passkeys card against the reference service, with a software authenticator standing in for
// the web view's Web Authentication service: the service checks each registration for real.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deletePasskey, listPasskeys } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { decodeBase64 } from '@/crypto';
import { ShellActionsContext } from '@/shell';
import { idleShellActions } from '@/testing/shellActions';
import { describeWithService } from '@/testing/serviceFixture';
import { SoftwareAuthenticator } from '@/testing/softwareAuthenticator';
import { PasskeysCard } from './PasskeysCard';
import { SettingsScreen } from './SettingsScreen';
import { decodeBase64Url, encodeBase64Url } from './webauthn';

const EMAIL = 'keyholder@example.com';

// Bytes whose base64 needs "+" and "/" (so base64url needs "-" and "_") and padding.
const RAW_ID = new Uint8Array([0xfb, 0xff, 0xbf, 0x01]);
const USER_ID = '-_-_AQ';

describe('base64url', () => {
  it('keeps "-" and "_", which the lenient base64 decoder drops', () => {
    expect(Array.from(decodeBase64Url(USER_ID))).toEqual(Array.from(RAW_ID));
    expect(Array.from(decodeBase64(USER_ID))).not.toEqual(Array.from(RAW_ID));
    expect(encodeBase64Url(RAW_ID)).toBe(USER_ID);
    expect(Array.from(decodeBase64Url(''))).toEqual([]);
  });

  it.each(['a+b/', 'ab c', 'abcde', 'ab.cd'])('refuses %j', (text) => {
    expect(() => decodeBase64Url(text)).toThrow('The passkey options are not valid base64url.');
  });
});

describeWithService(
  'passkeys card',
  {
    // The service accepts passkeys made for this test page (jsdom's origin).
    serviceArgs: () => [
      '--passkey-rp-id',
      window.location.hostname,
      '--passkey-origin',
      window.location.origin,
    ],
    proxy: true,
    accounts: [EMAIL],
  },
  (fixture) => {
    let authenticator: SoftwareAuthenticator;
    let create: ReturnType<typeof vi.fn>;
    const token = () => fixture.account(EMAIL).token;

    beforeEach(() => {
      authenticator = new SoftwareAuthenticator(window.location.origin, RAW_ID);
      create = vi.fn((options: CredentialCreationOptions) => authenticator.create(options));
      vi.stubGlobal('PublicKeyCredential', class {});
      Object.defineProperty(navigator, 'credentials', {
        value: { create },
        configurable: true,
      });
    });
    afterEach(async () => {
      vi.unstubAllGlobals();
      Reflect.deleteProperty(navigator, 'credentials');
      // Each test starts without passkeys.
      installBridge(createFakeBridge({ apiUrl: fixture.service.apiUrl }));
      const listed = (await listPasskeys(token())) as { data: { id: string }[] };
      for (const passkey of listed.data) await deletePasskey(token(), passkey.id);
    });

    function sentBody(path: string): unknown {
      const call = fixture.bridge.calls.find(
        (m) => m.op === 'http_send' && m.method === 'POST' && m.url.endsWith(`/api${path}`),
      );
      return call && call.op === 'http_send' && call.body
        ? JSON.parse(new TextDecoder().decode(decodeBase64(call.body)))
        : undefined;
    }

    const renderCard = () => fixture.renderScreen(<PasskeysCard token={token()} />);
    const renderScreen = () =>
      fixture.renderScreen(
        <ShellActionsContext.Provider value={idleShellActions()}>
          <SettingsScreen />
        </ShellActionsContext.Provider>,
      );

    function card() {
      return screen
        .getByRole('heading', { name: 'Passkeys', level: 3 })
        .closest<HTMLElement>('.kit-card')!;
    }

    async function addPasskey(user: ReturnType<typeof userEvent.setup>) {
      const add = await within(await waitFor(() => card())).findByRole('button', {
        name: 'Add a passkey',
      });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
    }

    it('is not shown where the web view offers no Web Authentication', async () => {
      vi.unstubAllGlobals();
      renderScreen();
      await screen.findByRole('heading', { name: 'Emergency access keypair', level: 3 });
      expect(screen.queryByRole('heading', { name: 'Passkeys', level: 3 })).toBeNull();
    });

    it('registers a passkey the service verifies, the id sent in both encodings', async () => {
      const user = userEvent.setup();
      renderCard();
      await addPasskey(user);
      await screen.findByText('Passkey added.');
      expect(within(card()).getAllByRole('button', { name: 'Remove passkey' })).toHaveLength(1);

      const publicKey = (create.mock.calls[0]![0] as CredentialCreationOptions).publicKey!;
      expect(publicKey.rp.id).toBe(window.location.hostname);
      expect(new Uint8Array(publicKey.user.id as ArrayBuffer)).toHaveLength(32);
      expect(new Uint8Array(publicKey.challenge as ArrayBuffer)).toHaveLength(32);
      expect(publicKey.pubKeyCredParams).toEqual([
        { type: 'public-key', alg: -7 },
        { type: 'public-key', alg: -257 },
      ]);
      expect(publicKey.authenticatorSelection).toEqual({
        residentKey: 'preferred',
        userVerification: 'preferred',
      });
      expect(publicKey.attestation).toBe('none');
      expect(publicKey.excludeCredentials).toEqual([]);

      // The credential id starts with bytes whose two encodings differ ("-_-_" and "+/+/").
      const sent = sentBody('/passkeys/register') as {
        credential: { id: string; rawId: string; type: string };
      };
      expect(sent.credential.id.startsWith('-_-_')).toBe(true);
      expect(sent.credential.id).not.toMatch(/=/);
      expect(sent.credential.rawId.startsWith('+/+/')).toBe(true);
      expect(sent.credential.rawId.length % 4).toBe(0);
      expect(sent.credential.type).toBe('public-key');
    });

    it('offers the registered passkeys as excluded, so one authenticator cannot add itself twice', async () => {
      const user = userEvent.setup();
      renderCard();
      await addPasskey(user);
      await screen.findByText('Passkey added.');
      await addPasskey(user);
      expect(
        await screen.findByText(
          'Could not add a passkey. This device or app version may not support it.',
        ),
      ).toBeTruthy();
      const second = (create.mock.calls[1]![0] as CredentialCreationOptions).publicKey!;
      expect(second.excludeCredentials).toHaveLength(1);
      expect(new Uint8Array(second.excludeCredentials![0]!.id as ArrayBuffer)).toEqual(
        authenticator.made[0],
      );
      expect(within(card()).getAllByRole('button', { name: 'Remove passkey' })).toHaveLength(1);
    });

    it("shows the service's reason when it refuses a registration", async () => {
      authenticator.faults = { origin: 'https://elsewhere.example' };
      const user = userEvent.setup();
      renderCard();
      await addPasskey(user);
      expect(
        await screen.findByText(
          'This passkey was made on a page (https://elsewhere.example) that this vault service does not accept passkeys from.',
        ),
      ).toBeTruthy();
      expect(within(card()).queryByRole('button', { name: 'Remove passkey' })).toBeNull();
    });

    it('says so when the prompt is dismissed', async () => {
      create.mockRejectedValue(new DOMException('The operation was cancelled.', 'NotAllowedError'));
      const user = userEvent.setup();
      renderCard();
      await addPasskey(user);
      expect(
        await screen.findByText(
          'Could not add a passkey. This device or app version may not support it.',
        ),
      ).toBeTruthy();
      expect(within(card()).getByRole('button', { name: 'Add a passkey' })).toBeEnabled();
    });

    it('sends one removal however often the button is pressed meanwhile', async () => {
      const user = userEvent.setup();
      renderCard();
      await addPasskey(user);
      await screen.findByText('Passkey added.');

      let release!: () => void;
      const held = new Promise<void>((done) => (release = done));
      fixture.proxy.rule = async ({ method }) => {
        if (method === 'DELETE') await held;
        return undefined;
      };
      const remove = within(card()).getByRole('button', { name: 'Remove passkey' });
      await user.click(remove);
      await waitFor(() => expect(remove).toBeDisabled());
      await user.click(remove);
      release();
      await screen.findByText('Passkey removed.');
      expect(screen.queryByText('This passkey could not be found.')).toBeNull();
      expect(
        fixture.bridge.calls.filter((m) => m.op === 'http_send' && m.method === 'DELETE').length,
      ).toBe(1);
      expect(within(card()).queryByRole('button', { name: 'Remove passkey' })).toBeNull();
    });
  },
);
