// The Settings screen against the reference service: preferences saved one field at a time and
// rolled back when a save is lost, the threshold rules, travel mode and the quick-search index,
// the deletion request, the billing row and the key-pair card.
import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  ApiError,
  cancelDeletionRequest,
  changePassword,
  getPreferences,
  kdfParams,
  me,
} from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, searchIndex, type FakeBridge } from '@/bridge/fake';
import { decodeBase64, deriveKeys, randomKeyB64 } from '@/crypto';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount the screen without the whole unlocked layout.
import { RouteContextContext, ShellActionsContext, type RouteContext } from '@/shell';
import { idleShellActions } from '@/testing/shellActions';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { signInTestAccount } from '@/testing/serviceAccount';
import { QuickSearchBridge, createVaultItem, loadVaultItems } from '@/vault';
import { parseThreshold } from './preferences';
import { SettingsScreen } from './SettingsScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the Settings screen against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

interface SentRequest {
  method: string;
  path: string;
  body: unknown;
}

function sent(bridge: FakeBridge, method: string, path: string): SentRequest[] {
  return bridge.calls.flatMap((m) => {
    if (m.op !== 'http_send' || m.method !== method || !m.url.endsWith(`/api${path}`)) return [];
    const text = m.body ? new TextDecoder().decode(decodeBase64(m.body)) : '';
    return [{ method: m.method, path, body: text ? JSON.parse(text) : undefined }];
  });
}

describe.skipIf(!binary)('Settings screen', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let proxy: ServiceProxy;
  let context: RouteContext;
  let bridge: FakeBridge;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    proxy = await startServiceProxy(service.apiUrl);
    service.createAccount('traveller@example.com', PASSWORD, { verified: true });
    const account = await signInTestAccount(proxy.apiUrl, 'traveller@example.com', PASSWORD);
    context = {
      session: { token: account.token, email: 'traveller@example.com', salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
    await createVaultItem(account.token, account.encKey, 'login', {
      name: 'Harbour Mail',
      username: 'jane',
      password: 'a long and unguessable one',
    });
  }, 120_000);
  afterAll(async () => {
    await proxy?.stop();
    await service?.stop();
  });
  beforeEach(() => {
    proxy.rule = null;
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl, websiteUrl: 'https://orvelle.example/' });
    installBridge(bridge);
  });

  function renderScreen(extra?: React.ReactNode) {
    return render(
      <ToastArea>
        <ShellActionsContext.Provider value={idleShellActions()}>
          <RouteContextContext.Provider value={context}>
            <MemoryRouter>
              <SettingsScreen />
              {extra}
            </MemoryRouter>
          </RouteContextContext.Provider>
        </ShellActionsContext.Provider>
      </ToastArea>,
    );
  }

  it('shows the six sections and the account card', async () => {
    renderScreen();
    const titles = screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent);
    expect(titles).toEqual([
      'Account',
      'Security',
      'Preferences',
      'Subscription',
      'Travel mode',
      'Danger zone',
      'This device',
    ]);
    const account = screen.getByRole('heading', { name: 'Account', level: 3 }).closest('div')!;
    expect(account.parentElement!.textContent).toContain('traveller@example.com');
    expect(account.parentElement!.textContent).toContain('Unlocked');
  });

  it('saves a toggle alone, shows it after a reload, and rolls back a lost save', async () => {
    const user = userEvent.setup();
    const { unmount } = renderScreen();
    const debug = await screen.findByRole('switch', { name: 'Debug tools' });
    expect(debug).toHaveAttribute('aria-checked', 'false');

    // While its save runs the switch takes no second press.
    let release!: () => void;
    proxy.rule = ({ method, path }) =>
      method === 'PUT' && path === '/preferences'
        ? new Promise<void>((done) => (release = done))
        : undefined;
    await user.click(debug);
    expect(debug).toHaveAttribute('aria-checked', 'true');
    await waitFor(() => expect(debug).toBeDisabled());
    await user.click(debug);
    proxy.rule = null;
    release();
    await waitFor(() => expect(debug).toBeEnabled());
    expect(sent(bridge, 'PUT', '/preferences').map((r) => r.body)).toEqual([
      { advanced_debug_tools: true },
    ]);

    unmount();
    renderScreen();
    const again = await screen.findByRole('switch', { name: 'Debug tools' });
    expect(again).toHaveAttribute('aria-checked', 'true');

    proxy.rule = ({ method }) => (method === 'PUT' ? { status: 500 } : undefined);
    const markdown = screen.getByRole('switch', { name: 'Markdown formatting in notes' });
    await user.click(markdown);
    expect(await screen.findByText('Could not save that setting.')).toBeTruthy();
    expect(markdown).toHaveAttribute('aria-checked', 'false');
    proxy.rule = null;
    const stored = (await getPreferences(context.session.token)) as {
      data: Record<string, unknown>;
    };
    expect(stored.data.general_markdown_notes).toBe(false);
    expect(stored.data.advanced_debug_tools).toBe(true);
  });

  it('saves only whole megabytes from 1 to 1,000,000 and otherwise shows the saved value', async () => {
    const user = userEvent.setup();
    renderScreen();
    const field = await screen.findByLabelText<HTMLInputElement>(
      'Confirm before downloading files over',
    );
    const saved = field.value;
    expect(saved).toMatch(/^\d+$/);
    const put = () => sent(bridge, 'PUT', '/preferences').length;

    // What a number field lets through; the rule itself is checked on its own below.
    for (const typed of ['0.4', '1e12', '', '0', '-3', '1000001', '2.6']) {
      await user.clear(field);
      if (typed) await user.type(field, typed);
      await user.tab();
      expect(field.value, `after "${typed}"`).toBe(saved);
    }
    expect(put()).toBe(0);

    await user.clear(field);
    await user.type(field, '0075');
    await user.tab();
    expect(field.value).toBe('75');
    await waitFor(() => expect(put()).toBe(1));
    expect(sent(bridge, 'PUT', '/preferences')[0]!.body).toEqual({
      general_file_download_threshold_mb: 75,
    });
    await waitFor(() => expect(field).toBeEnabled());

    proxy.rule = ({ method }) => (method === 'PUT' ? { status: 500 } : undefined);
    await user.clear(field);
    await user.type(field, '1000000');
    await user.tab();
    await screen.findByText('Could not save that setting.');
    await waitFor(() => expect(field.value).toBe('75'));
  });

  it('shows no threshold while the service gives none, rather than a made-up one', async () => {
    const user = userEvent.setup();
    proxy.rule = ({ method, path }) =>
      method === 'GET' && path === '/preferences'
        ? { status: 200, body: { data: { general_markdown_notes: true } } }
        : undefined;
    renderScreen();
    const field = await screen.findByLabelText<HTMLInputElement>(
      'Confirm before downloading files over',
    );
    expect(field.value).toBe('');
    expect(field.placeholder).toBe('Not set');
    expect(screen.getByRole('switch', { name: 'Markdown formatting in notes' })).toBeChecked();

    // Nothing typed, or nothing valid, saves nothing and leaves it unknown.
    for (const typed of ['', '0']) {
      await user.clear(field);
      if (typed) await user.type(field, typed);
      await user.tab();
      expect(field.value, `after "${typed}"`).toBe('');
    }
    expect(sent(bridge, 'PUT', '/preferences')).toHaveLength(0);
    await user.type(field, '20');
    await user.tab();
    await waitFor(() =>
      expect(sent(bridge, 'PUT', '/preferences').map((put) => put.body)).toEqual([
        { general_file_download_threshold_mb: 20 },
      ]),
    );
  });

  it('travel mode empties the quick-search index and refills it when turned off', async () => {
    const user = userEvent.setup();
    renderScreen(<QuickSearchBridge />);
    await waitFor(() =>
      expect(bridge.quickSearchIndex.map((e) => e.name)).toEqual(['Harbour Mail']),
    );
    const travel = await screen.findByRole('switch', { name: 'Travel mode' });
    expect(travel).toHaveAttribute('aria-checked', 'false');

    await user.click(travel);
    await screen.findByText(
      'Travel mode turned on — your vault will appear empty on every device.',
    );
    expect(travel).toHaveAttribute('aria-checked', 'true');
    await waitFor(() => expect(bridge.quickSearchIndex).toEqual([]));
    expect(await loadVaultItems(context.session.token, context.encKey)).toEqual([]);
    // The service refuses a password change while items are hidden.
    const params = (await kdfParams('traveller@example.com')) as {
      salt: string;
      kdf_iterations: number;
    };
    const keys = await deriveKeys(PASSWORD, params.salt, params.kdf_iterations);
    const refused = await changePassword(context.session.token, {
      current_auth_key_hash: keys.authKey,
      new_auth_key_hash: randomKeyB64(),
      new_salt: 'another salt',
      new_kdf_iterations: params.kdf_iterations,
    }).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(ApiError);
    expect((refused as ApiError).status).toBe(409);

    await user.click(travel);
    await screen.findByText('Travel mode turned off.');
    await waitFor(() =>
      expect(searchIndex(bridge.quickSearchIndex, 'harbour').map((e) => e.name)).toEqual([
        'Harbour Mail',
      ]),
    );
    expect((await loadVaultItems(context.session.token, context.encKey)).length).toBe(1);
  });

  it('sends no blank reason, and after a failed cancel shows what the service holds', async () => {
    const user = userEvent.setup();
    renderScreen();
    await user.click(await screen.findByRole('button', { name: 'Request account deletion' }));
    const dialog = screen.getByRole('dialog', { name: 'Request account deletion?' });
    await user.type(within(dialog).getByLabelText('Reason (optional)'), '   ');
    await user.click(within(dialog).getByRole('button', { name: 'Request deletion' }));
    await screen.findByText('Account deletion requested.');
    expect(screen.getByText('Deletion requested — pending review.')).toBeTruthy();
    expect(sent(bridge, 'POST', '/account/deletion-request').map((r) => r.body)).toEqual([{}]);

    // Cancelled from another device meanwhile.
    await cancelDeletionRequest(context.session.token);
    await user.click(screen.getByRole('button', { name: 'Cancel request' }));
    await screen.findByText('There is no pending deletion request to cancel.');
    expect(await screen.findByRole('button', { name: 'Request account deletion' })).toBeTruthy();
    expect(screen.queryByText('Deletion requested — pending review.')).toBeNull();
  });

  it.each([
    ['https://orvelle.example/', 'orvelle.example', ['https://orvelle.example/vault/billing']],
    // The host will not open it; the screen stays up and says nothing.
    ['not an address', 'not an address', []],
  ])('the billing row for the website %j', async (websiteUrl, host, opened) => {
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl, websiteUrl });
    installBridge(bridge);
    const user = userEvent.setup();
    renderScreen();
    const row = await screen.findByRole('button', {
      name: new RegExp(`Opens ${host} in your browser`),
    });
    await user.click(row);
    expect(bridge.openedUrls).toEqual(opened);
  });

  it('sets up the key pair and drops the button once the user record is fetched again', async () => {
    const user = userEvent.setup();
    renderScreen();
    expect(
      await screen.findByText('Required before you can grant anyone emergency access.'),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Set up' }));
    await screen.findByText('Emergency access keypair set up.');
    expect(
      await screen.findByText('Set up — trusted contacts can be granted access to your vault.'),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Set up' })).toBeNull();
    expect(((await me(context.session.token)) as { has_keypair: boolean }).has_keypair).toBe(true);
  });
});

describe('threshold rule', () => {
  it.each([
    ['1', 1],
    ['50', 50],
    [' 12 ', 12],
    ['0075', 75],
    ['1000000', 1_000_000],
    ['1000001', null],
    ['0', null],
    ['-3', null],
    ['+5', null],
    ['0.4', null],
    ['2.6', null],
    ['0x10', null],
    ['1e12', null],
    ['1_000', null],
    ['\u0663', null],
    ['', null],
    ['   ', null],
  ])('%j → %j', (text, expected) => {
    expect(parseThreshold(text)).toBe(expected);
  });
});
