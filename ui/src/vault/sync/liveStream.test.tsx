// The service's own vault event stream, end to end: the fake host holds a real stream to the
// reference service, and a change made by another session reaches the open vault without focus
// or interval.
import { render } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { sealText } from '@/crypto';
import { RouteContextContext, type RouteContext } from '@/shell';
import { SERVICE_MISSING_NOTICE, serviceWithAccount, signIn } from '../testing/vaultService';
import { openVaultStore } from './openVaultStore';
import { VaultSync } from './VaultSync';

const setup = await serviceWithAccount('stream@example.com');
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

describe.skipIf(!setup)('the vault event stream of the service', { timeout: 120_000 }, () => {
  let bridge: FakeBridge;
  let context: RouteContext;
  let other: string;

  beforeAll(async () => {
    bridge = createFakeBridge({ apiUrl: setup!.service.apiUrl });
    installBridge(bridge);
    const { token, email, salt, kdfIterations, encKey } = setup!.account;
    context = { session: { token, email, salt, kdfIterations }, encKey };
    other = (await signIn(setup!.service.apiUrl, email, setup!.password)).token;
  });
  afterAll(async () => {
    await setup?.service.stop();
  });

  it('brings in a change made by another session as it happens', async () => {
    const store = openVaultStore(context.session, context.encKey);
    const view = render(
      <RouteContextContext.Provider value={context}>
        <VaultSync />
      </RouteContextContext.Provider>,
    );
    await store.revalidate();
    await expect.poll(() => bridge.openStreams.size).toBe(1);
    const sealed = await sealText(JSON.stringify({ name: 'heard live' }), context.encKey);
    await fetch(`${setup!.service.apiUrl}/vault/items`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${other}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ type: 'login', ...sealed }),
    });
    await expect
      .poll(() => {
        const snapshot = store.getSnapshot();
        return snapshot.status === 'ready' ? snapshot.items.map((item) => item.data.name) : [];
      })
      .toEqual(['heard live']);
    view.unmount();
    await expect.poll(() => bridge.openStreams.size).toBe(0);
  });
});
