// Share links against the reference service, as a user makes, copies and revokes them: the
// share key never reaches the service, and local storage never holds a link in the clear.
import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { decodeBase64, importKeyB64, openText } from '@/crypto';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount the screen without the whole unlocked layout.
import { RouteContextContext, type RouteContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount } from '@/testing/serviceAccount';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { createVaultItem } from '@/vault';
import { STORAGE_KEY, type ShareLinkRecord } from './linkStore';
import { SharedLinksScreen } from './SharedLinksScreen';
import { LINK_LIVE_UNRECORDED, LINK_TAKEN_BACK, shareLinkUrl } from './shareLinks';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('share links against the reference service');

const WEBSITE = 'https://orvelle.example';
const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

function keyOf(link: string): string {
  return decodeURIComponent(new URL(link).hash.replace(/^#key=/, ''));
}

/** Everything the page handed to the host for the network: URLs, headers and bodies. */
function sentTraffic(bridge: FakeBridge): string {
  return bridge.calls
    .flatMap((m) => (m.op === 'http_send' ? [m] : []))
    .map((m) => {
      const body = m.body ? new TextDecoder().decode(decodeBase64(m.body)) : '';
      return `${m.method} ${m.url} ${JSON.stringify(m.headers)}\n${body}`;
    })
    .join('\n');
}

describe.skipIf(!binary)('shared links screen', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let proxy: ServiceProxy;
  let context: RouteContext;
  let bridge: FakeBridge;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    proxy = await startServiceProxy(service.apiUrl);
    service.createAccount('Sharer@example.com', PASSWORD, { verified: true });
    const account = await signInTestAccount(service.apiUrl, 'sharer@example.com', PASSWORD);
    context = {
      session: { token: account.token, email: 'Sharer@example.com', salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
    await createVaultItem(account.token, account.encKey, 'login', {
      name: 'Mail',
      username: 'jane',
      password: 'hunter2 is weak',
    });
    await createVaultItem(account.token, account.encKey, 'note', { notes: 'no name' });
  }, 120_000);
  afterAll(async () => {
    await proxy?.stop();
    await service?.stop();
  });
  beforeEach(() => {
    localStorage.clear();
    proxy.rule = null;
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl, websiteUrl: `${WEBSITE}/` });
    installBridge(bridge);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  /** Local storage refuses to keep the share-link list, as a full or locked store does. */
  function breakLinkStorage() {
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      if (key === STORAGE_KEY)
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
  }

  /** 200 while the service still serves the link, 404 once it is dead. */
  async function linkStatus(uuid: string): Promise<number> {
    return (await fetch(`${service.apiUrl}/share/${uuid}`)).status;
  }

  /** The uuids of the revoke calls that pass the proxy, refused with `refuse` when given. */
  function watchRevokes(refuse?: number): string[] {
    const uuids: string[] = [];
    proxy.rule = ({ method, path }) => {
      const match = /^\/share\/([^/]+)$/.exec(path);
      if (method !== 'DELETE' || !match) return undefined;
      uuids.push(match[1]!);
      return refuse ? { status: refuse, body: { message: 'Service unavailable.' } } : undefined;
    };
    return uuids;
  }

  function renderScreen() {
    return render(
      <ToastArea>
        <RouteContextContext.Provider value={context}>
          <MemoryRouter>
            <SharedLinksScreen />
          </MemoryRouter>
        </RouteContextContext.Provider>
      </ToastArea>,
    );
  }

  async function openFromService(link: string, pin?: string) {
    const uuid = new URL(link).pathname.split('/').pop()!;
    const response = await fetch(`${service.apiUrl}/share/${uuid}/open`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(pin ? { pin } : {}),
    });
    const body = (await response.json()) as { ciphertext: string; iv: string; message?: string };
    if (!response.ok) return { status: response.status, message: body.message };
    const key = await importKeyB64(keyOf(link));
    return {
      status: response.status,
      payload: JSON.parse(await openText(body.ciphertext, body.iv, key)),
    };
  }

  it('creates a link with a PIN that opens only with its key, never sending or storing the key', async () => {
    const user = userEvent.setup();
    renderScreen();
    const form = (await screen.findByRole('button', { name: 'Create share link' })).closest(
      'form',
    )!;
    const items = within(form).getByLabelText('Item to share');
    expect(
      within(items)
        .getAllByRole('option')
        .map((o) => o.textContent)
        .sort(),
    ).toEqual(['Mail', 'Untitled item']);
    await user.selectOptions(items, 'Mail');

    await user.type(within(form).getByLabelText('PIN (optional)'), '123');
    await user.click(within(form).getByRole('button', { name: 'Create share link' }));
    expect(await within(form).findByText('PIN must be at least 4 characters.')).toBeTruthy();

    await user.type(within(form).getByLabelText('PIN (optional)'), ' 4');
    await user.selectOptions(within(form).getByLabelText('Expires'), '30 days');
    await user.click(within(form).getByLabelText('Expire after one view'));
    const before = Date.now();
    await user.click(within(form).getByRole('button', { name: 'Create share link' }));
    await screen.findByText('Share link created.');
    expect((within(form).getByLabelText('PIN (optional)') as HTMLInputElement).value).toBe('');

    const card = screen.getByText("Share this link — it won't be shown again here.").parentElement!;
    const link = card.querySelector('.sharing-latest__link')!.textContent!;
    expect(link).toMatch(new RegExp(`^${WEBSITE}/share/[0-9a-f-]{36}#key=`));
    const key = keyOf(link);
    expect(key).toHaveLength(44);

    // The key went nowhere: not in any request, raw or percent-encoded.
    const traffic = sentTraffic(bridge);
    expect(traffic).toContain('/share');
    for (const form of [key, encodeURIComponent(key), key.replace(/=+$/, '')]) {
      expect(traffic).not.toContain(form);
    }
    // The expiry is 720 hours after the request.
    const sent = /"expires_at":"([^"]+)"/.exec(traffic)![1]!;
    expect(Date.parse(sent) - before).toBeGreaterThanOrEqual(720 * 3_600_000);
    expect(Date.parse(sent) - Date.now()).toBeLessThanOrEqual(720 * 3_600_000);
    expect(traffic).toContain('"pin":"123 4"');

    // Storage holds the record with the link sealed, and names the account.
    const stored = localStorage.getItem(STORAGE_KEY)!;
    for (const form of [key, encodeURIComponent(key), link]) expect(stored).not.toContain(form);
    const [record] = JSON.parse(stored) as ShareLinkRecord[];
    expect(stored).not.toContain('Mail');
    expect(record).toMatchObject({ hasPin: true, oneTime: true });
    expect(record!.account).toBe('sharer@example.com');
    for (const sealed of [record!.viewUrl, record!.itemName]) {
      expect(JSON.parse(sealed)).toEqual({
        ciphertext: expect.any(String),
        iv: expect.any(String),
      });
    }

    const row = screen.getByRole('cell', { name: 'Mail' }).closest('tr')!;
    expect(
      within(row)
        .getAllByRole('cell')
        .map((c) => c.textContent)
        .slice(3, 5),
    ).toEqual(['Yes', 'Yes']);
    await user.click(within(card).getByRole('button', { name: 'Copy' }));
    await waitFor(() => expect(bridge.clipboardText).toBe(link));

    // The link opens with its PIN and key, exactly once.
    expect((await openFromService(link, '123 4')).payload).toEqual({
      type: 'login',
      data: { name: 'Mail', username: 'jane', password: 'hunter2 is weak' },
    });
    expect((await openFromService(link, '123 4')).message).toBe(
      'This link has expired, was already viewed or was revoked.',
    );

    // Even so used up, the creator can revoke it; the highlighted card goes with it.
    await user.click(within(row).getByRole('button', { name: 'Revoke' }));
    const dialog = await screen.findByRole('dialog', { name: 'Revoke this share link?' });
    expect(dialog.textContent).toContain(
      'Anyone with this link will immediately lose access to Mail.',
    );
    await user.click(within(dialog).getByRole('button', { name: 'Revoke link' }));
    await screen.findByText('Share link revoked.');
    expect(screen.queryByText(link)).toBeNull();
    expect(screen.getByText("You haven't created any share links yet.")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual([]);
  });

  it('lists only this account’s links, copies stored ones, and survives unreadable storage', async () => {
    const mine = shareLinkUrl(WEBSITE, 'mine', 'a+b/c=');
    const older = shareLinkUrl(WEBSITE, 'older', 'older');
    const row = (uuid: string, createdAt: string, extra: Partial<ShareLinkRecord>) => ({
      uuid,
      itemId: 'x',
      itemName: uuid,
      viewUrl: '',
      expiresAt: null,
      oneTime: false,
      hasPin: false,
      createdAt,
      ...extra,
    });
    const { sealLink } = await import('./linkStore');
    localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify([
        row('older', '2026-01-01T00:00:00.000Z', { viewUrl: older }),
        row('mine', '2026-02-01T00:00:00.000Z', {
          itemName: await sealLink('mine', context.encKey),
          viewUrl: await sealLink(mine, context.encKey),
          account: 'sharer@example.com',
        }),
        row('theirs', '2026-03-01T00:00:00.000Z', { viewUrl: 'x', account: 'other@example.com' }),
      ]),
    );
    const user = userEvent.setup();
    const view = renderScreen();
    // The stored name was sealed; the older record's name was kept in the clear.
    const table = await screen.findByRole('table', { name: 'Share links' });
    const names = within(table)
      .getAllByRole('row')
      .slice(1)
      .map((r) => within(r).getAllByRole('cell')[0]!.textContent);
    expect(names).toEqual(['mine', 'older']);
    const mineRow = within(table).getByRole('cell', { name: 'mine' }).closest('tr')!;
    await user.click(within(mineRow).getByRole('button', { name: 'Copy link' }));
    await screen.findByText('Link copied to clipboard.');
    expect(bridge.clipboardText).toBe(mine);
    // "+", "/" and "=" travel percent-encoded and come back unchanged.
    expect(mine).toContain('#key=a%2Bb%2Fc%3D');
    expect(keyOf(mine)).toBe('a+b/c=');
    view.unmount();

    localStorage.setItem(STORAGE_KEY, '{"not": "an array"}');
    renderScreen();
    expect(await screen.findByText("You haven't created any share links yet.")).toBeTruthy();
    await act(async () => {});
  });

  it.each([
    { revoke: 'works', refuse: undefined, message: LINK_TAKEN_BACK, live: false },
    { revoke: 'is refused', refuse: 503, message: LINK_LIVE_UNRECORDED, live: true },
  ])(
    'a link this device cannot record is revoked at once, or listed as live when the revoke $revoke',
    async ({ refuse, message, live }) => {
      const user = userEvent.setup();
      renderScreen();
      const form = (await screen.findByRole('button', { name: 'Create share link' })).closest(
        'form',
      )!;
      await user.selectOptions(within(form).getByLabelText('Item to share'), 'Mail');
      breakLinkStorage();
      const revoked = watchRevokes(refuse);
      await user.click(within(form).getByRole('button', { name: 'Create share link' }));
      expect(await within(form).findByRole('alert')).toHaveTextContent(message);
      expect(screen.queryByText('Share link created.')).toBeNull();
      expect(screen.queryByText("Share this link — it won't be shown again here.")).toBeNull();
      expect(localStorage.getItem(STORAGE_KEY)).toBeNull();

      // The service made the link; the one revoke call was for it.
      expect(revoked).toHaveLength(1);
      const uuid = revoked[0]!;
      expect(await linkStatus(uuid)).toBe(live ? 200 : 404);
      if (!live) {
        expect(screen.getByText("You haven't created any share links yet.")).toBeTruthy();
        return;
      }
      // The live link is listed for this visit, can be copied and, once the service answers
      // again, revoked from its row.
      const row = screen.getByRole('cell', { name: 'Mail' }).closest('tr')!;
      await user.click(within(row).getByRole('button', { name: 'Copy link' }));
      await screen.findByText('Link copied to clipboard.');
      expect(bridge.clipboardText).toMatch(new RegExp(`^${WEBSITE}/share/${uuid}#key=`));
      vi.restoreAllMocks();
      proxy.rule = null;
      await user.click(within(row).getByRole('button', { name: 'Revoke' }));
      const dialog = await screen.findByRole('dialog', { name: 'Revoke this share link?' });
      await user.click(within(dialog).getByRole('button', { name: 'Revoke link' }));
      await screen.findByText('Share link revoked.');
      expect(screen.getByText("You haven't created any share links yet.")).toBeTruthy();
      expect(await linkStatus(uuid)).toBe(404);
    },
  );

  it('a revoke the service took is reported as done even when this device cannot forget the record', async () => {
    const user = userEvent.setup();
    renderScreen();
    const form = (await screen.findByRole('button', { name: 'Create share link' })).closest(
      'form',
    )!;
    await user.selectOptions(within(form).getByLabelText('Item to share'), 'Mail');
    await user.click(within(form).getByRole('button', { name: 'Create share link' }));
    await screen.findByText('Share link created.');
    const [stored] = JSON.parse(localStorage.getItem(STORAGE_KEY)!) as ShareLinkRecord[];
    expect(await linkStatus(stored!.uuid)).toBe(200);

    breakLinkStorage();
    const row = screen.getByRole('cell', { name: 'Mail' }).closest('tr')!;
    await user.click(within(row).getByRole('button', { name: 'Revoke' }));
    const dialog = await screen.findByRole('dialog', { name: 'Revoke this share link?' });
    await user.click(within(dialog).getByRole('button', { name: 'Revoke link' }));
    await screen.findByText('Share link revoked.');
    expect(screen.queryByText('Could not revoke the share link.')).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText("You haven't created any share links yet.")).toBeTruthy();
    expect(screen.queryByText("Share this link — it won't be shown again here.")).toBeNull();
    expect(await linkStatus(stored!.uuid)).toBe(404);
  });

  it.each([
    { pin: 'ab😀', sent: false, shown: 'PIN must be at least 4 characters.' },
    { pin: '😀😀😀', sent: false, shown: 'PIN must be at least 4 characters.' },
    { pin: '😀😀😀😀', sent: true, shown: 'Share link created.' },
    { pin: '😀'.repeat(128), sent: true, shown: 'Share link created.' },
    { pin: '😀'.repeat(129), sent: false, shown: 'PIN must be 4 to 128 characters.' },
  ])(
    'counts a PIN in characters as the service does: $pin.length UTF-16 units, sent: $sent',
    async ({ pin, sent, shown }) => {
      const user = userEvent.setup();
      renderScreen();
      const form = (await screen.findByRole('button', { name: 'Create share link' })).closest(
        'form',
      )!;
      await user.click(within(form).getByLabelText('PIN (optional)'));
      await user.paste(pin);
      await user.click(within(form).getByRole('button', { name: 'Create share link' }));
      expect(await screen.findByText(shown)).toBeTruthy();
      const creates = bridge.calls.filter(
        (m) => m.op === 'http_send' && m.method === 'POST' && m.url.endsWith('/share'),
      );
      expect(creates).toHaveLength(sent ? 1 : 0);
      if (sent) {
        const [record] = JSON.parse(localStorage.getItem(STORAGE_KEY)!) as ShareLinkRecord[];
        expect(record!.hasPin).toBe(true);
      }
    },
  );
});
