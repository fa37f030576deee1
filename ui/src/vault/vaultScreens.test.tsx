// The vault screens against the reference vault service on loopback: add, list, open, reveal,
// copy, edit and delete, as a user does them.
import { act, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { importKeyB64, randomKeyB64 } from '@/crypto';
import type { RouteContext } from '@/shell';
import {
  closeVaultStore,
  createVaultItem,
  loadVaultItem,
  loadVaultItems,
  vaultStoreFor,
} from './items';
import { QuickSearchBridge } from './quicksearch';
import { renderVault } from './testing/renderVault';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from './testing/vaultService';

const setup = await serviceWithAccount();
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

const TOTP_SECRET = 'JBSWY3DPEHPK3PXP';

// Real requests and WebCrypto on a shared machine: wait generously, never on timing luck.
configure({ asyncUtilTimeout: 15_000 });

describe.skipIf(!setup)('vault screens against the vault service', { timeout: 120_000 }, () => {
  let bridge: FakeBridge;
  let context: RouteContext;

  beforeAll(() => {
    bridge = createFakeBridge({ apiUrl: setup!.service.apiUrl });
    installBridge(bridge);
    const { token, email, salt, kdfIterations, encKey } = setup!.account;
    context = { session: { token, email, salt, kdfIterations }, encKey };
  });
  afterAll(() => setup?.service.stop());

  const location = () => screen.getByTestId('location').textContent;

  async function addItem(
    user: ReturnType<typeof userEvent.setup>,
    typeLabel: string,
    fields: Record<string, string>,
  ) {
    const view = renderVault('/vault/items/new', context);
    const picker = await screen.findByRole('dialog', { name: 'Add item' });
    await user.click(within(picker).getByRole('button', { name: typeLabel }));
    const form = await screen.findByRole('dialog', { name: new RegExp(typeLabel) });
    for (const [label, value] of Object.entries(fields)) {
      await user.type(within(form).getByLabelText(label, { exact: true }), value);
    }
    await user.click(within(form).getByRole('button', { name: 'Save item' }));
    await screen.findByText('Item added to your vault.');
    await waitFor(() => expect(location()).toBe('/vault'));
    view.unmount();
  }

  it('adds a login, a card and a note and lists them with their second lines', async () => {
    const user = userEvent.setup({ delay: null });
    await addItem(user, 'Login', {
      Name: 'GitHub work',
      Username: 'jane',
      Password: 'Tr1cky-Passw0rd!',
      Website: 'https://github.com/login',
      'TOTP secret': TOTP_SECRET,
    });
    await addItem(user, 'Credit Card', { Name: 'Visa', 'Card number': '4111 1111 1111 1234' });
    await addItem(user, 'Secure Note', { Name: 'Diary', Notes: 'dear diary' });

    renderVault('/vault', context);
    const rows = await screen.findAllByTestId('vault-row');
    // The list keeps the service's order (newest first on the reference service).
    const row = (name: string) => rows.find((r) => within(r).queryByText(name))!;
    expect(rows).toHaveLength(3);
    expect(within(row('GitHub work')).getByText('jane')).toBeInTheDocument();
    expect(within(row('GitHub work')).getByTitle('GitHub')).toBeInTheDocument();
    expect(within(row('Visa')).getByText('•••• 1234')).toBeInTheDocument();
    expect(within(row('Diary')).getByText('Secure Note')).toBeInTheDocument();

    const user2 = userEvent.setup({ delay: null });
    await user2.type(screen.getByRole('searchbox', { name: 'Search vault' }), 'JANE');
    expect(screen.getAllByTestId('vault-row')).toHaveLength(1);
    await user2.clear(screen.getByRole('searchbox', { name: 'Search vault' }));
    await user2.click(screen.getByRole('button', { name: 'Credit Card' }));
    expect(screen.getAllByTestId('vault-row')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Credit Card' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
  });

  it('shows the counters and the recent items on the home screen', async () => {
    renderVault('/', context);
    expect(screen.getByRole('heading', { name: 'Hi, Jane' })).toBeInTheDocument();
    await screen.findByRole('link', { name: /Diary/ });
    const logins = screen.getByText('Logins').parentElement!;
    await waitFor(() => expect(logins).toHaveTextContent('1'));
    expect(screen.getByText('Cards').parentElement).toHaveTextContent('1');
    expect(
      screen.getByText(/of your saved logins are strong, unique, and current\./),
    ).toBeInTheDocument();
  });

  it('opens a login, reveals it, copies the hidden password and the code', async () => {
    const user = userEvent.setup({ delay: null });
    const login = (await loadVaultItems(context.session.token, context.encKey)).find(
      (i) => i.type === 'login',
    )!;
    renderVault(`/vault/items/${login.id}`, context);
    const dialog = await screen.findByRole('dialog', { name: 'GitHub work' });
    expect(within(dialog).getByText('Locked')).toBeInTheDocument();
    expect(within(dialog).queryByText('Tr1cky-Passw0rd!')).toBeNull();

    await user.click(within(dialog).getByRole('button', { name: 'Copy Password' }));
    await waitFor(() => expect(bridge.clipboardText).toBe('Tr1cky-Passw0rd!'));
    expect(await screen.findByText('Password copied to clipboard.')).toBeInTheDocument();

    await user.click(within(dialog).getByRole('button', { name: 'Reveal' }));
    expect(within(dialog).getByText('Unlocked')).toBeInTheDocument();
    expect(
      within(dialog).getByText('Tr1cky-Passw0rd!', { selector: '.visually-hidden' }),
    ).toBeInTheDocument();
    await within(dialog).findByText('Current code');
    await user.click(within(dialog).getByRole('button', { name: 'Copy code' }));
    await waitFor(() => expect(bridge.clipboardText).toMatch(/^\d{6}$/));
    expect(await screen.findByText('Code copied to clipboard.')).toBeInTheDocument();
  });

  it('edits an item and keeps payload keys the form does not show', async () => {
    const user = userEvent.setup({ delay: null });
    const item = await createVaultItem(context.session.token, context.encKey, 'login', {
      name: 'Legacy',
      password: 'old',
      importedFrom: 'elsewhere',
    });
    renderVault(`/vault/items/${item.id}/edit`, context);
    const name = await screen.findByLabelText('Name');
    await user.clear(name);
    await user.type(name, 'Legacy login');
    await user.click(screen.getByRole('button', { name: 'Save changes' }));
    await screen.findByText('Item updated.');
    await waitFor(() => expect(location()).toBe(`/vault/items/${item.id}`));
    const saved = await loadVaultItem(context.session.token, context.encKey, item.id);
    expect(saved.data).toEqual({
      name: 'Legacy login',
      password: 'old',
      importedFrom: 'elsewhere',
    });
  });

  it('deletes to the archive and returns to a reloaded list', async () => {
    const user = userEvent.setup({ delay: null });
    const note = (await loadVaultItems(context.session.token, context.encKey)).find(
      (i) => i.type === 'note',
    )!;
    renderVault(`/vault/items/${note.id}`, context);
    const dialog = await screen.findByRole('dialog', { name: 'Diary' });
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await screen.findByText('Item moved to archive.');
    await waitFor(() => expect(location()).toBe('/vault'));
    // The list loads again: the other items are back, the archived note is gone.
    await waitFor(() => {
      expect(screen.getAllByTestId('vault-row').length).toBeGreaterThan(0);
      expect(screen.queryByText('Diary')).toBeNull();
    });
  });

  it('shows an item sealed under another key as one that cannot be opened', async () => {
    const foreign = await createVaultItem(
      context.session.token,
      await importKeyB64(randomKeyB64()),
      'login',
      {
        name: 'Not mine',
      },
    );
    renderVault(`/vault/items/${foreign.id}`, context);
    const dialog = await screen.findByRole('dialog', { name: 'Item' });
    expect(within(dialog).getByText('This item could not be opened.')).toBeInTheDocument();
    expect(screen.queryByText('Not mine')).toBeNull();
  });

  it('feeds the quick-search index and answers copy requests', async () => {
    renderVault('/elsewhere', context, <QuickSearchBridge />);
    await waitFor(() =>
      expect(bridge.quickSearchIndex.map((e) => e.name)).toContain('GitHub work'),
    );
    const entry = bridge.quickSearchIndex.find((e) => e.name === 'GitHub work')!;
    expect(entry.subtitle).toBe('jane');
    expect(JSON.stringify(bridge.quickSearchIndex)).not.toMatch(/Tr1cky|4111/);
    expect(bridge.quickSearchIndex.map((e) => e.name)).not.toContain('Diary');

    const answers = () =>
      bridge.emitted.filter((e) => e.event === 'quicksearch-copied').map((e) => e.payload);
    bridge.clipboardText = null;
    act(() => bridge.deliver('quicksearch-copy', { id: entry.id }));
    await waitFor(() => expect(answers()).toEqual([{ ok: true, label: 'Password' }]));
    expect(bridge.clipboardText).toBe('Tr1cky-Passw0rd!');

    act(() => bridge.deliver('quicksearch-copy', { id: '999999' }));
    await waitFor(() => expect(answers()).toHaveLength(2));
    expect(answers()[1]).toEqual({ ok: false });
  });

  it('unlocks with one list request shared by the list and the quick-search feeder', async () => {
    // A fresh unlock: nothing held yet.
    closeVaultStore(vaultStoreFor(context.session.token, context.encKey));
    bridge.quickSearchIndex.splice(0);
    const listRequests = () =>
      bridge.calls.filter(
        (c) =>
          c.op === 'http_send' &&
          (c as { method?: string }).method === 'GET' &&
          /\/api\/vault\/items$/.test((c as { url?: string }).url ?? ''),
      ).length;
    const before = listRequests();
    renderVault('/vault', context, <QuickSearchBridge />);
    await screen.findAllByTestId('vault-row');
    await waitFor(() => expect(bridge.quickSearchIndex.length).toBeGreaterThan(0));
    expect(listRequests() - before).toBe(1);
  });
});

describe('editor validation', { timeout: 60_000 }, () => {
  it.each([
    ['Login', { Name: '   ' }, 'Name is required.'],
    ['TOTP', { Name: 'Codes', 'TOTP secret': '   ' }, 'TOTP secret is required.'],
  ])('%s with %j says %s and sends nothing', async (typeLabel, fields, message) => {
    const bridge = createFakeBridge({ apiUrl: 'http://127.0.0.1:9/api' });
    installBridge(bridge);
    const encKey = await importKeyB64(randomKeyB64());
    const context: RouteContext = {
      session: { token: 't', email: 'a@b.c', salt: 's', kdfIterations: 1 },
      encKey,
    };
    const user = userEvent.setup({ delay: null });
    renderVault('/vault/items/new', context);
    await user.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: typeLabel }),
    );
    for (const [label, value] of Object.entries(fields))
      await user.type(screen.getByLabelText(label), value);
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(
      bridge.calls.filter(
        (c) => c.op === 'http_send' && (c as { method?: string }).method === 'POST',
      ),
    ).toEqual([]);
  });

  it('fills an empty password with 20 generated characters and shows the meter', async () => {
    installBridge(createFakeBridge({ apiUrl: 'http://127.0.0.1:9/api' }));
    const encKey = await importKeyB64(randomKeyB64());
    const context: RouteContext = {
      session: { token: 't', email: 'a@b.c', salt: 's', kdfIterations: 1 },
      encKey,
    };
    const user = userEvent.setup({ delay: null });
    renderVault('/vault/items/new', context);
    await user.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: 'Password' }),
    );
    await user.click(screen.getByRole('button', { name: 'Generate' }));
    expect(
      (screen.getByRole('textbox', { name: 'Password' }) as HTMLInputElement).value,
    ).toHaveLength(20);
    expect(screen.getByText('Very strong')).toBeInTheDocument();
    expect(screen.getByLabelText('Name')).toHaveAttribute('required');
  });
});
