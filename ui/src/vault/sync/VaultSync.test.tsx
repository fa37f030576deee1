// The unlocked vault following another device against the reference vault service: a vault
// event naming a newer revision brings the change in, focus does too, and locking closes the
// stream. The stream itself is the fake host's (the test speaks for the service's events).
import { render } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { sealText } from '@/crypto';
import { RouteContextContext, type RouteContext } from '@/shell';
import { SERVICE_MISSING_NOTICE, serviceWithAccount, signIn } from '../testing/vaultService';
import { openVaultStore } from './openVaultStore';
import { VaultSync } from './VaultSync';

const setup = await serviceWithAccount('live@example.com');
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

describe.skipIf(!setup)('vault sync while unlocked', { timeout: 120_000 }, () => {
  let bridge: FakeBridge;
  let context: RouteContext;
  let other: string;
  const streams: string[] = [];

  async function createElsewhere(name: string) {
    const sealed = await sealText(JSON.stringify({ name }), setup!.account.encKey);
    const response = await fetch(`${setup!.service.apiUrl}/vault/items`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${other}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ type: 'login', ...sealed }),
    });
    expect(response.status).toBe(201);
  }

  async function revision(): Promise<number> {
    const response = await fetch(`${setup!.service.apiUrl}/vault/items`, {
      headers: { Authorization: `Bearer ${other}` },
    });
    return ((await response.json()) as { vault_revision: number }).vault_revision;
  }

  beforeAll(async () => {
    bridge = createFakeBridge({ apiUrl: setup!.service.apiUrl });
    bridge.setStreamOpener((streamId) => {
      streams.push(streamId);
      return { status: 200 };
    });
    installBridge(bridge);
    const { token, email, salt, kdfIterations, encKey } = setup!.account;
    context = { session: { token, email, salt, kdfIterations }, encKey };
    other = (await signIn(setup!.service.apiUrl, email, setup!.password)).token;
  });
  afterAll(async () => {
    await setup?.service.stop();
  });

  const names = () => {
    const snapshot = openVaultStore(context.session, context.encKey).getSnapshot();
    return snapshot.status === 'ready' ? snapshot.items.map((item) => item.data.name) : [];
  };

  it('catches up when the service names a newer revision, or the window gains focus; lock closes the stream', async () => {
    await createElsewhere('before');
    const store = openVaultStore(context.session, context.encKey);
    const view = render(
      <RouteContextContext.Provider value={context}>
        <VaultSync />
      </RouteContextContext.Provider>,
    );
    await store.revalidate();
    await expect.poll(() => bridge.openStreams.size).toBe(1);
    const [id] = streams;

    await createElsewhere('heard of');
    bridge.deliver('stream-event', {
      streamId: id,
      event: 'vault',
      data: JSON.stringify({ vault_revision: await revision() }),
      id: '',
    });
    await expect.poll(names).toEqual(['heard of', 'before']);

    await createElsewhere('seen on focus');
    bridge.deliver('window-focus-changed', { focused: true });
    await expect.poll(names).toEqual(['seen on focus', 'heard of', 'before']);

    view.unmount();
    await expect.poll(() => bridge.openStreams.size).toBe(0);
    expect(bridge.calls.filter((m) => m.op === 'stream_close')).toHaveLength(1);
  });
});
