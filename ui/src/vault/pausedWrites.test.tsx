// While the vault is open from the copy on this device every control that writes is disabled with
// the banner's sentence as its reason, on every screen, against the reference vault service (the
// screens still read through a live token here, so each shows what it would write to). Copying
// keeps working, and an edit typed before the vault went offline stays in the form.
import { cleanup, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { offlineNotice, type RouteContext } from '@/shell';
import { createVaultItem, toggleItemArchived } from './items';
import { renderVault } from './testing/renderVault';
import { SERVICE_MISSING_NOTICE, serviceWithAccount, type SignedIn } from './testing/vaultService';
import { createNamedVault, loadVaults } from './vaults/vaultRecords';

// Archived items stay in the archive on one service and move to the trash at once on the other.
const setup = await serviceWithAccount('paused@example.com');
const trashSetup = await serviceWithAccount('paused.trash@example.com', undefined, [
  '--archive-retention-days',
  '0',
]);
if (!setup || !trashSetup) console.warn(SERVICE_MISSING_NOTICE);

configure({ asyncUtilTimeout: 15_000 });

const offline = { syncedAt: Date.UTC(2026, 11, 1, 9, 30) };
const reason = offlineNotice(offline.syncedAt);

function contextOf(account: SignedIn, paused: boolean): RouteContext {
  const { token, email, salt, kdfIterations, encKey } = account;
  return {
    session: { token, email, salt, kdfIterations },
    encKey,
    offline: paused ? offline : null,
  };
}

describe.skipIf(!setup || !trashSetup)('writes paused offline', { timeout: 120_000 }, () => {
  const main = () => setup!.account;
  let bridge: FakeBridge;
  const ids = { item: '', personal: '', travel: '' };

  const useService = (which: 'main' | 'trash') => {
    const service = which === 'main' ? setup!.service : trashSetup!.service;
    bridge = createFakeBridge({ apiUrl: service.apiUrl });
    installBridge(bridge);
  };

  beforeAll(async () => {
    useService('main');
    const { token, encKey } = main();
    const item = await createVaultItem(token, encKey, 'login', {
      name: 'Harbour bank',
      username: 'jane',
    });
    ids.item = String(item.id);
    ids.personal = String(item.vaultIds[0]);
    const archived = await createVaultItem(token, encKey, 'note', { name: 'Old note' });
    await toggleItemArchived(token, archived.id);
    await createNamedVault(token, 'Travel');
    ids.travel = (await loadVaults(token)).find((vault) => vault.name === 'Travel')!.id;
    useService('trash');
    const other = trashSetup!.account;
    const trashed = await createVaultItem(other.token, other.encKey, 'note', { name: 'Binned' });
    await toggleItemArchived(other.token, trashed.id);
  });
  afterEach(cleanup);
  afterAll(async () => {
    await setup?.service.stop();
    await trashSetup?.service.stop();
  });

  it.each<{
    screen: string;
    path: () => string;
    service?: 'trash';
    open?: (user: UserEvent) => Promise<void>;
    controls: string[];
  }>([
    { screen: 'item detail', path: () => `/vault/items/${ids.item}`, controls: ['Edit', 'Delete'] },
    {
      screen: 'editor',
      path: () => `/vault/items/${ids.item}/edit`,
      controls: ['Save changes'],
    },
    {
      screen: 'add dialog',
      path: () => '/vault/items/new',
      open: async (user) => {
        const picker = await screen.findByRole('dialog', { name: 'Add item' });
        await user.click(within(picker).getByRole('button', { name: 'Login' }));
      },
      controls: ['Save item'],
    },
    { screen: 'archive', path: () => '/archive', controls: ['Restore'] },
    {
      screen: 'trash',
      path: () => '/trash',
      service: 'trash',
      controls: ['Restore', 'Delete forever'],
    },
    {
      screen: 'vaults',
      path: () => '/vaults',
      controls: ['New vault', 'Rename Travel', 'Delete Travel'],
    },
    {
      screen: 'default vault',
      path: () => `/vaults/${ids.personal}`,
      controls: ['Save', 'Remove from this vault'],
    },
    { screen: 'other vault', path: () => `/vaults/${ids.travel}`, controls: ['Delete vault'] },
  ])('$screen: $controls disabled with the reason', async ({ path, service, open, controls }) => {
    useService(service ?? 'main');
    const user = userEvent.setup({ delay: null });
    renderVault(path(), contextOf(service ? trashSetup!.account : main(), true));
    await open?.(user);
    for (const name of controls) {
      const all = await screen.findAllByRole('button', { name });
      for (const control of all) {
        expect(control).toBeDisabled();
        expect(control).toHaveAttribute('title', reason);
      }
    }
  });

  it('copies from the item detail while writes are paused', async () => {
    useService('main');
    const user = userEvent.setup({ delay: null });
    renderVault(`/vault/items/${ids.item}`, contextOf(main(), true));
    const dialog = await screen.findByRole('dialog', { name: 'Harbour bank' });
    const copy = within(dialog).getByRole('button', { name: 'Copy Username' });
    expect(copy).toBeEnabled();
    await user.click(copy);
    await waitFor(() => expect(bridge.clipboardText).toBe('jane'));
  });

  it('keeps the text typed in the editor when the vault goes offline, and pauses saving', async () => {
    useService('main');
    const user = userEvent.setup({ delay: null });
    const view = renderVault(`/vault/items/${ids.item}/edit`, contextOf(main(), false));
    const username = await screen.findByLabelText('Username');
    await user.type(username, '.doe');
    const save = screen.getByRole('button', { name: 'Save changes' });
    expect(save).toBeEnabled();

    view.changeContext(contextOf(main(), true));
    await waitFor(() => expect(save).toBeDisabled());
    expect(save).toHaveAttribute('title', reason);
    // Enter in a field submits the form: nothing may be written either.
    await user.type(username, '{Enter}');
    expect(screen.getByLabelText('Username')).toHaveValue('jane.doe');
    expect(screen.getByTestId('location')).toHaveTextContent(`/vault/items/${ids.item}/edit`);

    view.changeContext(contextOf(main(), false));
    await waitFor(() => expect(save).toBeEnabled());
    expect(save).not.toHaveAttribute('title');
    expect(screen.getByLabelText('Username')).toHaveValue('jane.doe');
  });
});
