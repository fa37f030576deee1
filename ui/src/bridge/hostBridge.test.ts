import { afterEach, describe, expect, it } from 'vitest';
import { createHostBridge } from './hostBridge';
import { installBridge, invoke, listen } from './index';
import type { HostMessage } from './types';

// The native host is replaced by a stand-in for WebKit's message handler: this checks only the
// page side of the wire (what is posted, how answers and events come back).
describe('host transport', () => {
  afterEach(() => {
    delete window.webkit;
    delete window.__orvelleDispatch;
  });

  it('posts messages to the handler and hands dispatched events to listeners', async () => {
    const posted: HostMessage[] = [];
    window.webkit = {
      messageHandlers: {
        orvelle: {
          postMessage: (m) => {
            posted.push(m);
            return m.op === 'invoke' && m.command === 'bad'
              ? Promise.reject(new Error('command bad not found'))
              : Promise.resolve([]);
          },
        },
      },
    };
    installBridge(createHostBridge());
    expect(await invoke('quicksearch_search', { query: 'a' })).toEqual([]);
    await expect(invoke('bad')).rejects.toThrow('command bad not found');
    expect(posted[0]).toEqual({
      op: 'invoke',
      command: 'quicksearch_search',
      args: { query: 'a' },
    });

    const got: unknown[] = [];
    const stop = await listen('quicksearch-copied', (p) => got.push(p));
    window.__orvelleDispatch?.({ event: 'quicksearch-copied', payload: { ok: true } });
    window.__orvelleDispatch?.('not an event');
    stop();
    expect(got).toEqual([{ ok: true }]);
  });

  it('rejects with a clear message outside the desktop program', async () => {
    installBridge(createHostBridge());
    await expect(invoke('keychain_load_session')).rejects.toThrow('outside the Orvelle desktop');
  });
});
