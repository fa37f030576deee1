// The passkeys card with a stand-in Web Authentication service in the page and the passkey
// endpoints answered in front of the reference service (which does not offer them yet).
import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { decodeBase64 } from '@/crypto';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount the screen without the whole unlocked layout.
import { RouteContextContext, type RouteContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { startServiceProxy, type ProxyAnswer, type ServiceProxy } from '@/testing/serviceProxy';
import { signInTestAccount } from '@/testing/serviceAccount';
import { SettingsScreen } from './SettingsScreen';
import { decodeBase64Url, encodeBase64Url } from './webauthn';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the passkeys card against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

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

describe.skipIf(!binary)('passkeys card', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let proxy: ServiceProxy;
  let context: RouteContext;
  let bridge: FakeBridge;
  let stored: { id: string; name: string | null }[];
  let create: ReturnType<typeof vi.fn>;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    proxy = await startServiceProxy(service.apiUrl);
    service.createAccount('keyholder@example.com', PASSWORD, { verified: true });
    const account = await signInTestAccount(proxy.apiUrl, 'keyholder@example.com', PASSWORD);
    context = {
      session: { token: account.token, email: 'keyholder@example.com', salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
  }, 120_000);
  afterAll(async () => {
    await proxy?.stop();
    await service?.stop();
  });

  /** The passkey endpoints, kept in memory; every other request goes to the service. */
  function answerPasskeys(hold?: Promise<void>) {
    proxy.rule = async ({ method, path }): Promise<ProxyAnswer | undefined> => {
      if (method === 'GET' && path === '/passkeys') return { status: 200, body: { data: stored } };
      if (method === 'POST' && path === '/passkeys/register/options') {
        return {
          status: 200,
          body: {
            rp: { id: 'orvelle.example', name: 'Orvelle' },
            user: { id: USER_ID, name: 'keyholder@example.com', displayName: 'Keyholder' },
            challenge: 'q83vEjRWeJA',
            pubKeyCredParams: [{ alg: -7 }, { alg: -257 }],
            authenticatorSelection: { residentKey: 'preferred', userVerification: null },
            attestation: null,
            excludeCredentials: [{ id: USER_ID }],
            timeout: 60000,
          },
        };
      }
      if (method === 'POST' && path === '/passkeys/register') {
        stored.push({ id: `pk${stored.length + 1}`, name: null });
        return { status: 201, body: {} };
      }
      const removal = /^\/passkeys\/(.+)$/.exec(path);
      if (method === 'DELETE' && removal) {
        if (hold) await hold;
        const before = stored.length;
        stored = stored.filter((p) => p.id !== removal[1]);
        return stored.length < before
          ? { status: 204 }
          : { status: 404, body: { message: 'Passkey not found.' } };
      }
      return undefined;
    };
  }

  beforeEach(() => {
    stored = [{ id: 'pk0', name: 'Laptop' }];
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl });
    installBridge(bridge);
    create = vi.fn();
    vi.stubGlobal('PublicKeyCredential', class {});
    Object.defineProperty(navigator, 'credentials', {
      value: { create },
      configurable: true,
    });
    answerPasskeys();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    Reflect.deleteProperty(navigator, 'credentials');
  });

  function sentBody(path: string): unknown {
    const call = bridge.calls.find(
      (m) => m.op === 'http_send' && m.method === 'POST' && m.url.endsWith(`/api${path}`),
    );
    return call && call.op === 'http_send' && call.body
      ? JSON.parse(new TextDecoder().decode(decodeBase64(call.body)))
      : undefined;
  }

  function renderScreen() {
    return render(
      <ToastArea>
        <RouteContextContext.Provider value={context}>
          <MemoryRouter>
            <SettingsScreen />
          </MemoryRouter>
        </RouteContextContext.Provider>
      </ToastArea>,
    );
  }

  function card() {
    return screen
      .getByRole('heading', { name: 'Passkeys', level: 3 })
      .closest<HTMLElement>('.kit-card')!;
  }

  it('is not shown where the web view offers no Web Authentication', async () => {
    vi.unstubAllGlobals();
    renderScreen();
    await screen.findByRole('heading', { name: 'Emergency access keypair', level: 3 });
    expect(screen.queryByRole('heading', { name: 'Passkeys', level: 3 })).toBeNull();
  });

  it('registers a passkey with the options decoded and the credential in both encodings', async () => {
    create.mockResolvedValue({
      rawId: RAW_ID.buffer,
      response: {
        clientDataJSON: new Uint8Array([0xfe, 0xff]).buffer,
        attestationObject: new Uint8Array([0xfe, 0xff]).buffer,
      },
    });
    const user = userEvent.setup();
    renderScreen();
    await waitFor(() => expect(within(card()).getByText('Laptop')).toBeTruthy());
    await user.click(within(card()).getByRole('button', { name: 'Add a passkey' }));
    await screen.findByText('Passkey added.');
    expect(within(card()).getByText('Passkey')).toBeTruthy();

    const publicKey = (create.mock.calls[0]![0] as CredentialCreationOptions).publicKey!;
    expect(Array.from(new Uint8Array(publicKey.user.id as ArrayBuffer))).toEqual(
      Array.from(RAW_ID),
    );
    expect(publicKey.pubKeyCredParams).toEqual([
      { type: 'public-key', alg: -7 },
      { type: 'public-key', alg: -257 },
    ]);
    expect(publicKey.authenticatorSelection).toEqual({ residentKey: 'preferred' });
    expect('attestation' in publicKey).toBe(false);
    expect(publicKey.timeout).toBe(60000);
    expect(publicKey.excludeCredentials?.[0]?.type).toBe('public-key');

    expect(sentBody('/passkeys/register')).toEqual({
      credential: {
        id: '-_-_AQ',
        rawId: '+/+/AQ==',
        type: 'public-key',
        response: { clientDataJSON: '_v8', attestationObject: '/v8=' },
      },
    });
  });

  it('says so when the prompt is dismissed', async () => {
    create.mockRejectedValue(new DOMException('The operation was cancelled.', 'NotAllowedError'));
    const user = userEvent.setup();
    renderScreen();
    await user.click(await screen.findByRole('button', { name: 'Add a passkey' }));
    expect(
      await screen.findByText(
        'Could not add a passkey. This device or app version may not support it.',
      ),
    ).toBeTruthy();
    expect(within(card()).getByRole('button', { name: 'Add a passkey' })).toBeEnabled();
  });

  it('sends one removal however often the button is pressed meanwhile', async () => {
    let release!: () => void;
    answerPasskeys(new Promise<void>((done) => (release = done)));
    const user = userEvent.setup();
    renderScreen();
    const remove = await within(await waitFor(() => card())).findByRole('button', {
      name: 'Remove passkey',
    });
    await user.click(remove);
    await waitFor(() => expect(remove).toBeDisabled());
    await user.click(remove);
    release();
    await screen.findByText('Passkey removed.');
    expect(screen.queryByText('Passkey not found.')).toBeNull();
    expect(bridge.calls.filter((m) => m.op === 'http_send' && m.method === 'DELETE').length).toBe(
      1,
    );
    expect(within(card()).queryByText('Laptop')).toBeNull();
  });
});
