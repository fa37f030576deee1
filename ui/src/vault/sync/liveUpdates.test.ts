// Following the vault's event stream through the host (a fake host here: the service's stream
// endpoint is tested where the service is): which events count, how a broken stream is tried
// again, and that stopping ends it for good.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { FIRST_RETRY_MS, followVaultEvents, LAST_RETRY_MS, revisionOf } from './liveUpdates';

let bridge: FakeBridge;
let refuse = false;
const opens: string[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  bridge = createFakeBridge({ apiUrl: 'http://127.0.0.1:9/api' });
  refuse = false;
  opens.length = 0;
  bridge.setStreamOpener((streamId) => {
    if (refuse) throw new Error('Could not connect to 127.0.0.1: Connection refused');
    opens.push(streamId);
    return { status: 200 };
  });
  installBridge(bridge);
});
afterEach(() => {
  vi.useRealTimers();
});

// The host answers on later turns; with the clock held, waiting means letting those turns run.
async function settle() {
  for (let turn = 0; turn < 50; turn++) await Promise.resolve();
}

const vaultEvent = (streamId: string, data: string, event = 'vault') =>
  bridge.deliver('stream-event', { streamId, event, data, id: '' });

describe('vault events', () => {
  it('reads the revision of vault events only', () => {
    expect(revisionOf('{"vault_revision": 12}')).toBe(12);
    for (const data of [
      '',
      'not json',
      '{"vault_revision": "12"}',
      '{"vault_revision": -1}',
      'null',
    ])
      expect(revisionOf(data)).toBeNull();
  });

  it('opens the stream with the session and hands on each revision heard', async () => {
    const heard: number[] = [];
    const stop = followVaultEvents('the-token', (revision) => heard.push(revision));
    await settle();
    expect(bridge.openStreams.size).toBe(1);
    const [id, stream] = [...bridge.openStreams][0]!;
    expect(stream.url).toBe('http://127.0.0.1:9/api/vault/events');
    expect(stream.headers).toEqual([['Authorization', 'Bearer the-token']]);
    vaultEvent(id, '{"vault_revision": 4}');
    vaultEvent(id, '{"vault_revision": 5}', 'other');
    vaultEvent(id, 'garbled');
    vaultEvent(id, '{"vault_revision": 6}');
    expect(heard).toEqual([4, 6]);
    stop();
    await settle();
    expect(bridge.openStreams.size).toBe(0);
    expect(bridge.calls.filter((m) => m.op === 'stream_close')).toHaveLength(1);
  });

  it('tries again after a break with a pause that doubles to five minutes, and not after stop', async () => {
    const trouble: unknown[] = [];
    const stop = followVaultEvents(
      't',
      () => {},
      (error) => trouble.push(error),
    );
    await settle();
    expect(opens).toHaveLength(1);
    refuse = true;
    bridge.endStream(opens[0]!);
    // Every pause is waited out exactly: one tick short, no new attempt.
    let pause = FIRST_RETRY_MS;
    for (let attempt = 1; attempt <= 9; attempt++) {
      await vi.advanceTimersByTimeAsync(pause - 1);
      expect(trouble).toHaveLength(attempt - 1);
      await vi.advanceTimersByTimeAsync(1);
      await settle();
      expect(trouble).toHaveLength(attempt);
      pause = Math.min(pause * 2, LAST_RETRY_MS);
    }
    expect(pause).toBe(LAST_RETRY_MS);

    // Back: the stream opens, an event resets the pause.
    refuse = false;
    await vi.advanceTimersByTimeAsync(LAST_RETRY_MS);
    await settle();
    expect(opens).toHaveLength(2);
    vaultEvent(opens[1]!, '{"vault_revision": 1}');
    bridge.endStream(opens[1]!);
    await vi.advanceTimersByTimeAsync(FIRST_RETRY_MS);
    await settle();
    expect(opens).toHaveLength(3);

    stop();
    bridge.endStream(opens[2]!);
    await vi.advanceTimersByTimeAsync(LAST_RETRY_MS * 2);
    expect(opens).toHaveLength(3);
  });
});
