import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ToastArea } from '@/kit';
import { ThisDeviceSection } from './ThisDeviceSection';
import { LOCK_REQUESTED_EVENT, useHostLockRequests } from './useHostLockRequests';

/** A host that keeps the device settings and refuses what the real one refuses. */
function hostWithSettings(initial = { lockAfterMinutes: 15, clearClipboardSeconds: 0 }) {
  const bridge = createFakeBridge();
  let stored = { ...initial };
  bridge.setCommand('device_settings_load', () => stored);
  bridge.setCommand('device_settings_save', (args) => {
    const change = args.settings as Partial<typeof stored>;
    if (change.clearClipboardSeconds === 45)
      throw new Error('Clear copied secrets after must be one of 0, 30, 60, 120.');
    stored = { ...stored, ...change };
    return stored;
  });
  installBridge(bridge);
  return { bridge, stored: () => stored };
}

function renderSection() {
  render(
    <ToastArea>
      <ThisDeviceSection />
    </ToastArea>,
  );
}

describe('This device settings', () => {
  it('shows the stored choices and saves only the changed one', async () => {
    const host = hostWithSettings();
    renderSection();
    const lockAfter = await screen.findByLabelText<HTMLSelectElement>('Lock after inactivity');
    const clearAfter = screen.getByLabelText<HTMLSelectElement>('Clear copied secrets after');
    expect(lockAfter.selectedOptions[0]?.text).toBe('15 minutes');
    expect(clearAfter.selectedOptions[0]?.text).toBe('Never');

    await userEvent.selectOptions(clearAfter, '30 seconds');
    await waitFor(() => expect(host.stored().clearClipboardSeconds).toBe(30));
    expect(host.bridge.commandCalls('device_settings_save')).toEqual([
      { settings: { clearClipboardSeconds: 30 } },
    ]);
    expect(host.stored().lockAfterMinutes).toBe(15);
  });

  it('puts back the setting in force and says why when the host refuses', async () => {
    hostWithSettings();
    renderSection();
    const clearAfter = await screen.findByLabelText<HTMLSelectElement>(
      'Clear copied secrets after',
    );
    // A value the list does not offer, as a damaged page might send.
    const odd = document.createElement('option');
    odd.value = '45';
    odd.text = '45 seconds';
    clearAfter.append(odd);
    await userEvent.selectOptions(clearAfter, '45 seconds');
    expect(
      await screen.findByText('Clear copied secrets after must be one of 0, 30, 60, 120.'),
    ).toBeTruthy();
    await waitFor(() => expect(clearAfter.value).toBe('0'));
  });

  it('says so when the host cannot answer', async () => {
    const bridge = createFakeBridge();
    bridge.setCommand('device_settings_load', () => {
      throw new Error('no host');
    });
    installBridge(bridge);
    renderSection();
    expect(await screen.findByText('Could not load the settings of this device.')).toBeTruthy();
  });

  it('keeps a vault copy unless turned off; turning it off removes every copy on this device', async () => {
    const host = hostWithSettings();
    host.bridge.vaultCopies.set('a@example.com', { sealed: 'AA==', salt: 's', kdfIterations: 1 });
    host.bridge.vaultCopies.set('b@example.com', { sealed: 'AA==', salt: 's', kdfIterations: 1 });
    renderSection();
    const toggle = await screen.findByRole('switch', {
      name: 'Keep an encrypted copy of the vault on this device',
    });
    expect(toggle).toHaveAttribute('aria-checked', 'true');
    await userEvent.click(toggle);
    await waitFor(() => expect(host.bridge.vaultCopies.size).toBe(0));
    expect(host.bridge.commandCalls('vault_cache_remove_all')).toHaveLength(1);
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-checked', 'true'));
  });
});

describe('lock requests from the host', () => {
  it('lock while mounted, and no longer after', async () => {
    const bridge: FakeBridge = createFakeBridge();
    installBridge(bridge);
    const lock = vi.fn(() => Promise.resolve());
    const { unmount } = renderHook(() => useHostLockRequests(lock));
    await waitFor(() => {
      act(() => bridge.deliver(LOCK_REQUESTED_EVENT, { reason: 'sleep' }));
      expect(lock).toHaveBeenCalled();
    });
    const calls = lock.mock.calls.length;
    unmount();
    act(() => bridge.deliver(LOCK_REQUESTED_EVENT, { reason: 'idle' }));
    expect(lock).toHaveBeenCalledTimes(calls);
  });
});
