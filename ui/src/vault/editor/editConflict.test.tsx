// Two devices of one account edit the same item against the reference vault service: the second
// save must not silently undo the first. Device B edits in the editor; device A is a second
// session of the same account that saves through the item operations meanwhile.
import { cleanup, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import type { RouteContext } from '@/shell';
import { createVaultItem, ITEM_CHANGED, loadVaultItem, updateVaultItem } from '../items';
import { renderVault } from '../testing/renderVault';
import {
  SERVICE_MISSING_NOTICE,
  serviceWithAccount,
  signIn,
  type SignedIn,
} from '../testing/vaultService';

const setup = await serviceWithAccount('two.devices@example.com');
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

configure({ asyncUtilTimeout: 15_000 });

describe.skipIf(!setup)('an edit made on two devices at once', { timeout: 120_000 }, () => {
  let deviceA: SignedIn;
  let deviceB: RouteContext;

  beforeAll(async () => {
    installBridge(createFakeBridge({ apiUrl: setup!.service.apiUrl }));
    const { token, email, salt, kdfIterations, encKey } = setup!.account;
    deviceB = { session: { token, email, salt, kdfIterations }, encKey };
    deviceA = await signIn(setup!.service.apiUrl, email, setup!.password);
  });
  afterEach(cleanup);
  afterAll(() => setup?.service.stop());

  const stored = (id: string | number) => loadVaultItem(deviceA.token, deviceA.encKey, id);

  /**
   * A and B open the same item, A saves, B saves its own edit of the name: B is shown the
   * choice, with its edit still in the form.
   */
  async function bothEdit(user: ReturnType<typeof userEvent.setup>, name: string) {
    const item = await createVaultItem(deviceA.token, deviceA.encKey, 'login', {
      name,
      username: 'jane',
      password: 'first',
    });
    renderVault(`/vault/items/${item.id}/edit`, deviceB);
    const nameField = await screen.findByLabelText('Name');
    const seenByA = await stored(item.id);
    await updateVaultItem(deviceA.token, deviceA.encKey, seenByA, {
      ...seenByA.data,
      password: 'changed on A',
    });

    await user.clear(nameField);
    await user.type(nameField, `${name} (B)`);
    await user.click(screen.getByRole('button', { name: 'Save changes' }));
    const choice = await screen.findByRole('group', { name: new RegExp(ITEM_CHANGED) });
    // Nothing of B's was written, and nothing of B's was dropped.
    expect(nameField).toHaveValue(`${name} (B)`);
    expect(screen.queryByText('Item updated.')).toBeNull();
    expect(await stored(item.id)).toMatchObject({
      revision: 2,
      data: { name, password: 'changed on A' },
    });
    return { item, choice, nameField };
  }

  it('"Keep mine" saves B\'s edit over A\'s revision, from the keyboard', async () => {
    const user = userEvent.setup({ delay: null });
    const { item, choice } = await bothEdit(user, 'Shared login');
    // The choice has the focus; Tab reaches both buttons and Enter picks one.
    expect(choice).toHaveFocus();
    await user.tab();
    expect(within(choice).getByRole('button', { name: 'Take theirs' })).toHaveFocus();
    await user.tab();
    expect(within(choice).getByRole('button', { name: 'Keep mine' })).toHaveFocus();
    await user.keyboard('{Enter}');

    await screen.findByText('Item updated.');
    await waitFor(() =>
      expect(screen.getByTestId('location')).toHaveTextContent(`/vault/items/${item.id}`),
    );
    // B's whole form went over revision 2: B's name, and the password as B's form held it.
    expect(await stored(item.id)).toMatchObject({
      revision: 3,
      data: { name: 'Shared login (B)', username: 'jane', password: 'first' },
    });
  });

  it("\"Take theirs\" drops B's edit and shows A's; a save then goes over A's revision", async () => {
    const user = userEvent.setup({ delay: null });
    const { item, choice, nameField } = await bothEdit(user, 'Team login');
    await user.click(within(choice).getByRole('button', { name: 'Take theirs' }));

    expect(screen.queryByRole('group', { name: new RegExp(ITEM_CHANGED) })).toBeNull();
    expect(nameField).toHaveValue('Team login');
    expect(screen.getByLabelText('Password')).toHaveValue('changed on A');
    expect((await stored(item.id)).revision).toBe(2);

    await user.type(nameField, ' again');
    await user.click(screen.getByRole('button', { name: 'Save changes' }));
    await screen.findByText('Item updated.');
    expect(await stored(item.id)).toMatchObject({
      revision: 3,
      data: { name: 'Team login again', password: 'changed on A' },
    });
  });

  it('asks again when A saves once more while B decides', async () => {
    const user = userEvent.setup({ delay: null });
    const { item, choice } = await bothEdit(user, 'Busy login');
    const again = await stored(item.id);
    await updateVaultItem(deviceA.token, deviceA.encKey, again, { ...again.data, username: 'a2' });
    await user.click(within(choice).getByRole('button', { name: 'Keep mine' }));
    await screen.findByRole('group', { name: new RegExp(ITEM_CHANGED) });
    expect(screen.getByLabelText('Name')).toHaveValue('Busy login (B)');
    expect((await stored(item.id)).data.username).toBe('a2');

    await user.click(screen.getByRole('button', { name: 'Keep mine' }));
    await screen.findByText('Item updated.');
    expect(await stored(item.id)).toMatchObject({
      revision: 4,
      data: { name: 'Busy login (B)', username: 'jane' },
    });
  });
});
