import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge, type FakeBridgeOptions } from '@/bridge/fake';
import { showToast } from '@/kit';
import { App } from './App';
import { readStartStateEarly } from './startState';
import { startStubService, type StubService } from './stubService';

// Generous waits: a busy machine may take a while to derive keys and render.
configure({ asyncUtilTimeout: 10000 });

const stored = {
  token: 'old-token',
  email: 'ann.lee@example.com',
  salt: 'stub-salt',
  kdfIterations: 100000,
};
let service: StubService;

beforeAll(async () => {
  service = await startStubService();
});
afterAll(() => service.close());
beforeEach(() => {
  window.history.replaceState(null, '', '/');
  service.loggedOut.length = 0;
  service.logoutStatus = 204;
  service.holdLogins = false;
});

function start(options: FakeBridgeOptions = {}): FakeBridge {
  const bridge = createFakeBridge({ apiUrl: service.apiUrl, ...options });
  installBridge(bridge);
  render(<App />);
  return bridge;
}

async function signIn() {
  const user = userEvent.setup();
  await user.type(await screen.findByLabelText('Email'), 'ann.lee@example.com');
  await user.type(screen.getByLabelText('Master password'), 'correct horse');
  await user.click(screen.getByRole('button', { name: 'Log in' }));
  await screen.findByRole('button', { name: 'Lock vault' });
}

async function unlock() {
  const user = userEvent.setup();
  await user.type(await screen.findByLabelText('Master password'), 'correct horse');
  await user.click(screen.getByRole('button', { name: 'Unlock' }));
  await screen.findByRole('button', { name: 'Lock vault' });
}

describe('start-up', () => {
  it('shows loading until the stored session is known', async () => {
    start();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
  });

  const notice = 'Your saved session could not be read. Sign in to replace it.';
  const noKeyring =
    "Your system keyring isn't available, so Orvelle can't keep you signed in after it closes.";
  // The host's own texts for a store that is not there (see the Secret Service backend).
  const unavailable = [
    'Could not load the session: no Secret Service is available on the session bus (start a keyring such as gnome-keyring): The name is not activatable',
    'Could not load the session: the Secret Service cannot be reached because there is no usable D-Bus session bus: Cannot autolaunch',
    'Could not load the session: the Secret Service did not answer within 5000 ms',
  ];
  it.each<[string, string, string | null, FakeBridgeOptions]>([
    ['nothing stored', 'Sign in to Orvelle', null, {}],
    ['a stored session', 'Welcome back', null, { storedSession: stored }],
    ['a damaged record', 'Sign in to Orvelle', notice, { storedSession: { token: 't' } as never }],
    ['a record the store refuses', 'Sign in to Orvelle', notice, { failKeychain: 'not UTF-8' }],
    ...unavailable.map((text): [string, string, string, FakeBridgeOptions] => [
      `no keyring (${text.slice(28, 60)}…)`,
      'Sign in to Orvelle',
      noKeyring,
      { failKeychain: text },
    ]),
  ])('with %s shows "%s"', async (_case, heading, expectedNotice, options) => {
    start(options);
    await screen.findByRole('heading', { name: heading });
    if (expectedNotice) expect(screen.getByText(expectedNotice)).toBeInTheDocument();
    for (const other of [notice, noKeyring].filter((text) => text !== expectedNotice))
      expect(screen.queryByText(other)).not.toBeInTheDocument();
  });

  it('clears the quick-search index before it reads the stored session', async () => {
    const bridge = createFakeBridge({ apiUrl: service.apiUrl, storedSession: stored });
    const entry = { id: '1', type: 'login', name: 'Mail', subtitle: 'ann' };
    await bridge.post({
      op: 'invoke',
      command: 'quicksearch_set_index',
      args: { entries: [entry] },
    });
    installBridge(bridge);
    render(<App />);
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect(bridge.quickSearchIndex).toEqual([]);
    const commands = bridge.calls.flatMap((m) => (m.op === 'invoke' ? [m.command] : []));
    expect(commands.slice(1, 3)).toEqual(['quicksearch_clear_index', 'keychain_load_session']);
  });

  it('takes the read the page entry made before the first render, asking only once', async () => {
    const bridge = createFakeBridge({ apiUrl: service.apiUrl, storedSession: stored });
    installBridge(bridge);
    readStartStateEarly();
    render(<App />);
    await screen.findByRole('heading', { name: 'Welcome back' });
    expect(bridge.commandCalls('keychain_load_session')).toHaveLength(1);
    expect(bridge.commandCalls('quicksearch_clear_index')).toHaveLength(1);
  });

  it('asks for the password of the stored account, never opening the vault directly', async () => {
    start({ storedSession: stored });
    expect(
      await screen.findByText('Enter your master password to unlock ann.lee@example.com.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Lock vault' })).not.toBeInTheDocument();
  });
});

const noKeyringNotice =
  "Your system keyring isn't available, so Orvelle can't keep you signed in after it closes.";
const unavailableText =
  'Could not save the session: no Secret Service is available on the session bus (start a keyring such as gnome-keyring): not provided by any .service files';

describe('unlock and lock', () => {
  it('signs in into the main layout and stores the answer as the session', async () => {
    const bridge = start();
    await signIn();
    expect(bridge.storedSession).toEqual({
      token: expect.stringMatching(/^token-\d+$/),
      email: 'Ann.Lee@Example.com',
      salt: 'stub-salt',
      kdfIterations: 100000,
    });
    expect(screen.getByRole('link', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByText('AN')).toBeInTheDocument();
    expect(screen.getByText('Ann.Lee@Example.com')).toBeInTheDocument();
  });

  it('replaces a damaged record on sign-in', async () => {
    const bridge = start({ storedSession: { token: 't' } as never });
    await screen.findByText(/could not be read/);
    await signIn();
    expect(bridge.storedSession?.email).toBe('Ann.Lee@Example.com');
  });

  it('keeps the locked state when the session cannot be stored', async () => {
    const bridge = start({ storedSession: stored });
    bridge.setCommand('keychain_save_session', () => {
      throw new Error('store refused');
    });
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Master password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Unlock' }));
    expect(await screen.findByText('Something went wrong. Try again.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Welcome back' })).toBeInTheDocument();
  });

  it.each([
    ['the service refuses the logout', false],
    ['the service can no longer be reached', true],
  ])('lock ends in sign-in with nothing stored when %s', async (_case, goesAway) => {
    const own = await startStubService();
    own.logoutStatus = 500;
    const bridge = start({ storedSession: stored, apiUrl: own.apiUrl });
    await unlock();
    if (goesAway) await own.close();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(bridge.storedSession).toBeNull();
    expect(bridge.commandCalls('keychain_clear_session')).toHaveLength(1);
    // Once when the page started, once by the lock.
    expect(bridge.commandCalls('quicksearch_clear_index')).toHaveLength(2);
    if (!goesAway) await own.close();
  });

  it('ends the replaced token at the service after an unlock, without waiting for it', async () => {
    service.logoutStatus = 500; // a refusal changes nothing
    const bridge = start({ storedSession: stored });
    await unlock();
    expect(bridge.storedSession?.token).not.toBe('old-token');
    await waitFor(() => expect(service.loggedOut).toEqual(['Bearer old-token']));
  });

  it('without a keyring opens the vault for this run, stores nothing and says so again after lock', async () => {
    const bridge = start({ failKeychain: unavailableText });
    await screen.findByText(noKeyringNotice);
    await signIn();
    expect(bridge.storedSession).toBeNull();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(screen.getByText(noKeyringNotice)).toBeInTheDocument();
    expect(screen.queryByText(/could not be removed/)).not.toBeInTheDocument();
  });

  it('tells the service the session ended', async () => {
    const bridge = start({ storedSession: stored });
    await unlock();
    const token = bridge.storedSession?.token;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    // The stored token was ended by the unlock that replaced it, the new one by the lock.
    await waitFor(() =>
      expect(service.loggedOut.sort()).toEqual(['Bearer old-token', `Bearer ${token}`].sort()),
    );
  });

  it('still locks when the stored session cannot be removed, and says so', async () => {
    const bridge = start({ storedSession: stored });
    await unlock();
    bridge.setCommand('keychain_clear_session', () => {
      throw new Error('store refused');
    });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(
      await screen.findByText('Locked, but the saved session could not be removed.'),
    ).toBeInTheDocument();
  });

  it('leaves no toast of the unlocked vault on the locked screen', async () => {
    start({ storedSession: stored });
    await unlock();
    act(() => void showToast('“Mail” moved to the archive.', 'success'));
    expect(screen.getByText('“Mail” moved to the archive.')).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(screen.queryByText('“Mail” moved to the archive.')).not.toBeInTheDocument();
  });

  it('switch account ends the stored session and shows sign-in', async () => {
    const bridge = start({ storedSession: stored });
    await userEvent
      .setup()
      .click(await screen.findByRole('button', { name: /Not ann.lee@example.com\?/ }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(bridge.storedSession).toBeNull();
    await waitFor(() => expect(service.loggedOut).toEqual(['Bearer old-token']));
  });

  it('does not open the vault when the account was switched during an unlock', async () => {
    const fake = createFakeBridge({ apiUrl: service.apiUrl, storedSession: stored });
    let answeredLogins = 0;
    installBridge({
      connect: (dispatch) => fake.connect(dispatch),
      post: (message) => {
        const answer = fake.post(message);
        if (message.op === 'http_send' && message.url.endsWith('/auth/login')) {
          void answer.finally(() => (answeredLogins += 1));
        }
        return answer;
      },
    });
    render(<App />);
    service.holdLogins = true;
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Master password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Unlock' }));
    await waitFor(() => expect(service.heldLogins()).toBe(1));
    await user.click(screen.getByRole('button', { name: /Log in as someone else/ }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    service.releaseLogins();
    await waitFor(() => expect(answeredLogins).toBe(1));
    // Everything after the answer runs on promises: one macrotask turn lets it all settle.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.queryByRole('button', { name: 'Lock vault' })).not.toBeInTheDocument();
    expect(fake.commandCalls('keychain_save_session')).toEqual([]);
    expect(fake.storedSession).toBeNull();
  });
});

describe('header search', () => {
  it('opens the vault list with the typed text in its search box', async () => {
    start({ storedSession: stored });
    await unlock();
    const user = userEvent.setup();
    const header = within(screen.getByRole('banner'));
    await user.type(header.getByRole('searchbox', { name: 'Search vault' }), 'acme mail{Enter}');
    await waitFor(() => expect(window.location.pathname).toBe('/vault'));
    const list = within(screen.getByRole('main'));
    expect(await list.findByRole('searchbox', { name: 'Search vault' })).toHaveValue('acme mail');
    expect(header.getByRole('searchbox', { name: 'Search vault' })).toHaveValue('');

    // Asked again while the list is shown, the box takes the new text.
    await user.type(header.getByRole('searchbox', { name: 'Search vault' }), 'visa{Enter}');
    await waitFor(() =>
      expect(list.getByRole('searchbox', { name: 'Search vault' })).toHaveValue('visa'),
    );
  });
});

describe('deep links', () => {
  it('opens the start links at unlock, skipping foreign and broken ones, ending on the last', async () => {
    start({
      storedSession: stored,
      startLinks: [
        'https://evil.test/vault',
        'orvelle://vault/items/17',
        '::',
        'orvelle://settings',
      ],
    });
    await unlock();
    await waitFor(() =>
      expect(screen.getByRole('link', { name: 'Settings' })).toHaveAttribute(
        'aria-current',
        'page',
      ),
    );
    expect(window.location.pathname).toBe('/settings');
    window.history.back();
    await waitFor(() => expect(window.location.pathname).toBe('/vault/items/17'));
  });

  it('follows new links only while unlocked', async () => {
    const bridge = start({ storedSession: stored });
    await screen.findByRole('heading', { name: 'Welcome back' });
    bridge.deliver('deep-links-opened', ['orvelle://trash']);
    await unlock();
    expect(window.location.pathname).toBe('/');
    bridge.deliver('deep-links-opened', ['orvelle://join-org/5?name=Acme#key', 'mailto:x@y.z']);
    await waitFor(() => expect(window.location.pathname).toBe('/join-org/5'));
    expect(window.location.search).toBe('?name=Acme');
    expect(window.location.hash).toBe('#key');
  });

  it('acts on the start links at the first unlock only, never while signed out', async () => {
    const bridge = start({ startLinks: ['orvelle://archive'] });
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    expect(window.location.pathname).toBe('/');
    await signIn();
    await waitFor(() => expect(window.location.pathname).toBe('/archive'));
    await userEvent.setup().click(screen.getByRole('button', { name: 'Lock vault' }));
    await screen.findByRole('heading', { name: 'Sign in to Orvelle' });
    bridge.deliver('deep-links-opened', ['orvelle://trash']);
    expect(window.location.pathname).toBe('/');
    await signIn();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(window.location.pathname).toBe('/');
  });
});
