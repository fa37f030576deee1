import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createFakeBridge, type FakeBridge } from './fake';
import {
  clipboardReadText,
  clipboardWriteText,
  currentWindow,
  emit,
  emitTo,
  getSettings,
  getStartLinks,
  httpSend,
  installBridge,
  invoke,
  listen,
  onNewLinks,
  openStream,
  openUrl,
  vaultCacheRead,
  vaultCacheRemove,
  vaultCacheRemoveAll,
  vaultCacheWrite,
  type StreamEvent,
} from './index';

let fake: FakeBridge;

beforeEach(() => {
  fake = createFakeBridge({ apiUrl: 'http://127.0.0.1:9/api', startLinks: ['orvelle://vault'] });
  installBridge(fake);
});

const session = { token: 't', email: 'zoë@example.com', salt: 's', kdfIterations: 600000 };

describe('host commands', () => {
  it('saves, loads and clears the session record, dropping unknown keys', async () => {
    expect(await invoke('keychain_load_session')).toBeNull();
    await invoke('keychain_save_session', { session: { ...session, extra: 1 } });
    expect(await invoke('keychain_load_session')).toEqual(session);
    await invoke('keychain_clear_session');
    await invoke('keychain_clear_session');
    expect(await invoke('keychain_load_session')).toBeNull();
    expect(fake.commandCalls('keychain_save_session')).toHaveLength(1);
  });

  it.each([
    ['negative count', { ...session, kdfIterations: -1 }],
    ['count too large', { ...session, kdfIterations: 4294967296 }],
    ['fractional count', { ...session, kdfIterations: 600000.5 }],
    ['missing salt', { token: 't', email: 'e', kdfIterations: 1 }],
    ['too long', { ...session, token: 'x'.repeat(1281) }],
  ])('rejects a bad record (%s) and keeps the stored one', async (_case, bad) => {
    fake.storedSession = session;
    await expect(invoke('keychain_save_session', { session: bad })).rejects.toThrow(Error);
    expect(fake.storedSession).toEqual(session);
  });

  it('passes the store failure text through', async () => {
    installBridge(createFakeBridge({ failKeychain: 'No Secret Service' }));
    await expect(invoke('keychain_load_session')).rejects.toThrow('No Secret Service');
  });

  it('rejects an unknown command with the host text', async () => {
    await expect(invoke('nope')).rejects.toThrow('command nope not found');
  });
});

describe('quick-search index', () => {
  const entry = (name: string, subtitle = '', id = name) => ({ id, type: 'login', name, subtitle });

  it.each([
    ['empty query', [entry('GitHub')], '', []],
    ['white space only', [entry('GitHub')], ' \t\u00a0\u0085', []],
    [
      'trimmed and lowered',
      [entry('GitHub'), entry('Mail'), entry('Gitlab')],
      '  GIT ',
      ['GitHub', 'Gitlab'],
    ],
    ['type and id never match', [entry('Mail', '', 'login')], 'login', []],
    ['subtitle matches once', [entry('Mail', 'Alice.Smith')], 'smith', ['Mail']],
    ['final sigma', [entry('ΟΔΟΣ')], 'ΟΔΟΣ', ['ΟΔΟΣ']],
    [
      'capped at 8 in index order',
      Array.from({ length: 20 }, (_, i) => entry(`site ${i}`)),
      'site',
      Array.from({ length: 8 }, (_, i) => `site ${i}`),
    ],
  ])('%s', async (_case, entries, query, names) => {
    await invoke('quicksearch_set_index', { entries });
    const found = await invoke<{ name: string }[]>('quicksearch_search', { query });
    expect(found.map((e) => e.name)).toEqual(names);
  });

  it('keeps the old index when one entry is malformed, and clears', async () => {
    await invoke('quicksearch_set_index', { entries: [entry('GitHub')] });
    await expect(
      invoke('quicksearch_set_index', { entries: [{ id: '1', type: 'login', name: 'x' }] }),
    ).rejects.toThrow('subtitle');
    expect(await invoke('quicksearch_search', { query: 'git' })).toHaveLength(1);
    await invoke('quicksearch_clear_index');
    expect(await invoke('quicksearch_search', { query: 'git' })).toEqual([]);
  });
});

describe('events', () => {
  it('emit reaches every window, emitTo only the target; unlisten stops delivery', async () => {
    const got: unknown[] = [];
    const stop = await listen<{ id: string }>('quicksearch-copy', (p) => got.push(p));
    await emit('quicksearch-copy', { id: '1' });
    await emitTo('quicksearch', 'quicksearch-copy', { id: '2' });
    const quicksearch = fake.openWindow('quicksearch');
    expect(got).toEqual([{ id: '1' }]);
    expect(quicksearch.received.map((e) => e.payload)).toEqual([{ id: '1' }, { id: '2' }]);
    expect(fake.emitted.map((e) => [e.from, e.target])).toEqual([
      ['main', undefined],
      ['main', 'quicksearch'],
    ]);
    stop();
    fake.deliver('quicksearch-copy', { id: '3' });
    expect(got).toHaveLength(1);
  });

  it('a throwing handler does not keep the others from their event', async () => {
    const errors: unknown[] = [];
    const onError = (e: unknown) => errors.push(e);
    process.on('uncaughtException', onError);
    const got: string[] = [];
    const stops = [
      await listen('x', () => {
        throw new Error('boom');
      }),
      await listen<string>('x', (p) => got.push(p)),
    ];
    fake.deliver('x', 'hi');
    await new Promise((r) => setTimeout(r, 0));
    process.off('uncaughtException', onError);
    stops.forEach((stop) => stop());
    expect(got).toEqual(['hi']);
    expect(errors).toHaveLength(1);
  });

  it('hands over start links once, and later links', async () => {
    expect(await getStartLinks()).toEqual(['orvelle://vault']);
    expect(await getStartLinks()).toBeNull();
    const links: string[][] = [];
    await onNewLinks((urls) => links.push(urls));
    fake.deliver('deep-links-opened', ['orvelle://join-org/1']);
    expect(links).toEqual([['orvelle://join-org/1']]);
  });
});

describe('window, clipboard, opener, settings', () => {
  it('moves focus between windows and reports it', async () => {
    const quicksearch = fake.openWindow('quicksearch');
    installBridge(quicksearch);
    const focus: boolean[] = [];
    const stop = await currentWindow.onFocusChanged((f) => focus.push(f));
    await currentWindow.center();
    await currentWindow.show();
    await currentWindow.setFocus();
    expect(quicksearch.windowState).toMatchObject({ visible: true, focused: true, centred: 1 });
    expect(await currentWindow.isFocused()).toBe(true);
    expect(fake.received).toEqual([{ event: 'window-focus-changed', payload: { focused: false } }]);
    // The main window takes focus: the quick-search window loses it and hides.
    await fake.post({ op: 'window', action: 'set_focus' });
    expect(focus).toEqual([true, false]);
    expect(await currentWindow.isVisible()).toBe(false);
    await currentWindow.setSize(600, 300);
    expect(quicksearch.windowState).toMatchObject({ width: 600, height: 300 });
    stop();
  });

  it('writes and reads the clipboard and opens allowed URLs only', async () => {
    expect(await clipboardReadText()).toBeNull();
    await clipboardWriteText('secret');
    expect(fake.clipboardText).toBe('secret');
    expect(fake.clipboardSecret).toBe(true);
    await clipboardWriteText('https://example.com/', { secret: false });
    expect(fake.clipboardSecret).toBe(false);
    await clipboardWriteText('secret');
    expect(await clipboardReadText()).toBe('secret');
    await openUrl('https://example.com/vault/billing');
    await expect(openUrl('file:///etc/passwd')).rejects.toThrow('not allowed');
    expect(fake.openedUrls).toEqual(['https://example.com/vault/billing']);
  });

  it('asks for the settings once per bridge', async () => {
    const [a, b] = await Promise.all([getSettings(), getSettings()]);
    expect(a).toBe(b);
    expect(a).toMatchObject({
      label: 'main',
      apiUrl: 'http://127.0.0.1:9/api',
      productName: 'Orvelle',
    });
    expect(fake.calls.filter((c) => c.op === 'hello')).toHaveLength(1);
  });
});

describe('HTTP through the host', () => {
  let server: http.Server;
  let base: string;
  const held: http.ServerResponse[] = [];

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (c: Buffer) => chunks.push(c));
      req.on('end', () => {
        if (req.url === '/empty') return void res.writeHead(204).end();
        if (req.url === '/hang') return void held.push(res);
        if (req.url === '/bytes') {
          return void res
            .writeHead(200, { 'Content-Type': 'application/octet-stream' })
            .end(Buffer.from([0xff, 0x00, 0x7b, 0xfe]));
        }
        if (req.url === '/latin1') {
          return void res
            .writeHead(200, { 'Content-Type': 'text/plain' })
            .end(Buffer.from([0x63, 0xe9]));
        }
        res.writeHead(201, { 'Content-Type': 'application/json', 'X-Echo': 'yes' });
        res.end(
          JSON.stringify({
            method: req.method,
            auth: req.headers.authorization,
            body: Buffer.concat(chunks).toString('utf8'),
          }),
        );
      });
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    held.forEach((res) => res.destroy());
    await new Promise((r) => server.close(r));
  });

  it('sends method, headers and body and returns status, headers and body', async () => {
    const answer = await httpSend({
      method: 'PUT',
      url: `${base}/echo`,
      headers: [['Authorization', 'Bearer abc']],
      body: new TextEncoder().encode('{"é":1}'),
    });
    expect(answer.status).toBe(201);
    expect(answer.headers).toContainEqual(['X-Echo', 'yes']);
    expect(JSON.parse(new TextDecoder().decode(answer.body))).toEqual({
      method: 'PUT',
      auth: 'Bearer abc',
      body: '{"é":1}',
    });
  });

  it('hands text and JSON bodies over as text, other bodies as bytes, both readable either way', async () => {
    const posted: unknown[] = [];
    const post = fake.post.bind(fake);
    fake.post = async (message) => {
      const answer = await post(message);
      posted.push(answer);
      return answer;
    };
    const json = await httpSend({ method: 'POST', url: `${base}/echo`, headers: [] });
    const bytes = await httpSend({ method: 'GET', url: `${base}/bytes`, headers: [] });
    const latin1 = await httpSend({ method: 'GET', url: `${base}/latin1`, headers: [] });
    fake.post = post;
    expect(posted).toMatchObject([
      { text: expect.any(String) },
      { body: '/wB7/g==' },
      { body: 'Y+k=' }, // "text" that is not UTF-8 stays bytes
    ]);
    expect(posted[1]).not.toHaveProperty('text');
    expect(JSON.parse(json.text())).toMatchObject({ method: 'POST' });
    expect(new TextDecoder().decode(json.body)).toBe(json.text());
    expect([...bytes.body]).toEqual([0xff, 0x00, 0x7b, 0xfe]);
    expect([...latin1.body]).toEqual([0x63, 0xe9]);
  });

  it('gives an empty body for 204', async () => {
    const answer = await httpSend({ method: 'DELETE', url: `${base}/empty`, headers: [] });
    expect(answer).toMatchObject({ status: 204, body: new Uint8Array(0) });
    expect(answer.text()).toBe('');
  });

  it('rejects when cancelled and when nothing listens', async () => {
    const controller = new AbortController();
    const pending = httpSend({
      method: 'GET',
      url: `${base}/hang`,
      headers: [],
      signal: controller.signal,
    });
    while (held.length === 0) await new Promise((r) => setTimeout(r, 5));
    controller.abort();
    await expect(pending).rejects.toThrow('Request cancelled');
    await expect(
      httpSend({ method: 'GET', url: 'http://127.0.0.1:1/', headers: [] }),
    ).rejects.toThrow(Error);
    await expect(httpSend({ method: 'GET', url: 'ftp://x/', headers: [] })).rejects.toThrow(
      'not allowed',
    );
  });
});

describe('event streams', () => {
  // A service that answers /events with a held-open event stream the test writes to.
  let server: http.Server;
  let base = '';
  const open = new Set<http.ServerResponse>();
  let lastHeaders: http.IncomingHttpHeaders = {};
  beforeAll(async () => {
    server = http.createServer((req, res) => {
      lastHeaders = req.headers;
      if (req.url !== '/events') {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write(': keep-alive\n\n');
      open.add(res);
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(async () => {
    for (const res of open) res.destroy();
    await new Promise((done) => server.close(done));
  });

  it('hands each event to its stream, tells an end once, and is quiet after close', async () => {
    const events: StreamEvent[] = [];
    const ended: string[] = [];
    const stream = await openStream({
      url: `${base}/events`,
      headers: [['Authorization', 'Bearer abc']],
      onEvent: (event) => events.push(event),
      onEnded: (reason) => ended.push(reason),
    });
    expect(stream.status).toBe(200);
    expect(lastHeaders.authorization).toBe('Bearer abc');
    const [res] = [...open];
    res!.write('event: vault\ndata: {"vault_revision": 3}\n\n: keep-alive\n\n');
    res!.write('data: one\ndata: two\n\n');
    await expect.poll(() => events.length).toBe(2);
    expect(events[0]).toMatchObject({ event: 'vault', data: '{"vault_revision": 3}' });
    expect(events[1]).toMatchObject({ event: 'message', data: 'one\ntwo' });
    res!.end();
    open.delete(res!);
    await expect.poll(() => ended.length).toBe(1);

    const quiet: StreamEvent[] = [];
    const second = await openStream({
      url: `${base}/events`,
      headers: [],
      onEvent: (event) => quiet.push(event),
      onEnded: (reason) => ended.push(reason),
    });
    second.close();
    await expect.poll(() => fake.calls.some((m) => m.op === 'stream_close')).toBe(true);
    expect(fake.openStreams.size).toBe(0);
    expect(ended).toHaveLength(1);
  });

  it('refuses a stream whose answer is not a 2xx, or that cannot be reached', async () => {
    const handlers = { onEvent: () => {}, onEnded: () => {} };
    await expect(openStream({ url: `${base}/nothing`, headers: [], ...handlers })).rejects.toThrow(
      '404',
    );
    await expect(
      openStream({ url: 'http://127.0.0.1:9/events', headers: [], ...handlers }),
    ).rejects.toThrow();
  });
});

describe('vault copy commands', () => {
  it('writes, reads and removes the copy of one e-mail, or of all', async () => {
    const copy = { sealed: 'AAEC', salt: 'salt', kdfIterations: 600000 };
    expect(await vaultCacheRead('a@example.com')).toBeNull();
    await vaultCacheWrite('a@example.com', copy);
    await vaultCacheWrite('b@example.com', copy);
    expect(await vaultCacheRead('A@example.com')).toEqual(copy);
    await vaultCacheRemove('a@example.com');
    expect(await vaultCacheRead('a@example.com')).toBeNull();
    await vaultCacheRemoveAll();
    expect(await vaultCacheRead('b@example.com')).toBeNull();
  });
});
