import { act, configure, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type Bridge, type HostMessage } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { windowHeight } from './layout';
import { QuickSearchPage } from './QuickSearchPage';

configure({ asyncUtilTimeout: 10000 });

const entries = [
  { id: '1', type: 'login', name: 'GitHub', subtitle: 'ann@example.com' },
  { id: '2', type: 'login', name: 'Gitlab', subtitle: '' },
  { id: '3', type: 'note', name: 'Mail', subtitle: 'Alice.Smith' },
];

let bridge: FakeBridge;

// Waits on real timers, also while a test fakes setTimeout.
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 10000 });

async function open(): Promise<HTMLInputElement> {
  bridge = createFakeBridge({ label: 'quicksearch' });
  await bridge.post({ op: 'invoke', command: 'quicksearch_set_index', args: { entries } });
  installBridge(bridge);
  render(<QuickSearchPage />);
  return screen.getByRole('textbox', { name: 'Search your vault' }) as HTMLInputElement;
}

const rows = () => screen.queryAllByRole('option');
const selectedName = () =>
  rows()
    .find((row) => row.getAttribute('aria-selected') === 'true')
    ?.querySelector('.qs-row-name')?.textContent;

describe('window height', () => {
  it.each([
    [{ resultCount: 0, hasStatus: false, query: '' }, 52],
    [{ resultCount: 0, hasStatus: false, query: ' \t ' }, 52],
    [{ resultCount: 0, hasStatus: false, query: '\u0085' }, 52],
    [{ resultCount: 0, hasStatus: false, query: '\u2028\u3000\u180e' }, 108],
    [{ resultCount: 0, hasStatus: false, query: 'zz' }, 108],
    [{ resultCount: 0, hasStatus: true, query: '' }, 108],
    [{ resultCount: 3, hasStatus: true, query: 'git' }, 108],
    [{ resultCount: 1, hasStatus: false, query: 'g' }, 104],
    [{ resultCount: 8, hasStatus: false, query: 'g' }, 468],
  ])('%j gives %i', (inputs, height) => {
    expect(windowHeight(inputs)).toBe(height);
  });

  it('follows what the page shows', async () => {
    const input = await open();
    const user = userEvent.setup();
    await user.type(input, 'git');
    expect(await screen.findByText('Gitlab')).toBeInTheDocument();
    expect(bridge.windowState.height).toBe(156);
    await user.type(input, 'zzz');
    expect(await screen.findByText('No matches.')).toBeInTheDocument();
    expect(bridge.windowState.height).toBe(108);
    await user.clear(input);
    await user.type(input, '   ');
    await eventually(() => expect(bridge.windowState.height).toBe(52));
    expect(screen.queryByText('No matches.')).not.toBeInTheDocument();
    expect(bridge.windowState.width).toBe(560);
  });
});

describe('keys and mouse', () => {
  it('moves the selection within the results and picks with Enter', async () => {
    const input = await open();
    const user = userEvent.setup();
    await user.type(input, 'i');
    await eventually(() => expect(rows()).toHaveLength(3));
    expect(selectedName()).toBe('GitHub');
    await user.keyboard('{ArrowUp}');
    expect(selectedName()).toBe('GitHub');
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(selectedName()).toBe('Mail');
    await user.keyboard('{ArrowUp}{Enter}');
    expect(screen.getByText('Copying…')).toBeInTheDocument();
    await eventually(() =>
      expect(bridge.emitted).toEqual([
        { from: 'quicksearch', event: 'quicksearch-copy', payload: { id: '2' } },
      ]),
    );
  });

  it('picks the hovered row', async () => {
    const input = await open();
    await userEvent.setup().type(input, 'git');
    await eventually(() => expect(rows()).toHaveLength(2));
    fireEvent.mouseMove(screen.getByText('Gitlab'));
    fireEvent.keyDown(input, { key: 'Enter' });
    await eventually(() => expect(bridge.emitted[0]?.payload).toEqual({ id: '2' }));
  });

  it('does nothing on Enter without results, and hides on Escape', async () => {
    const input = await open();
    bridge.windowState.visible = true;
    const user = userEvent.setup();
    await user.type(input, 'zzz{Enter}');
    await screen.findByText('No matches.');
    expect(bridge.emitted).toEqual([]);
    await user.keyboard('{Escape}');
    await eventually(() => expect(bridge.windowState.visible).toBe(false));
  });

  it('clicking a row picks it', async () => {
    const input = await open();
    const user = userEvent.setup();
    await user.type(input, 'smith');
    await user.click(await screen.findByText('Mail'));
    await eventually(() => expect(bridge.emitted[0]?.payload).toEqual({ id: '3' }));
    expect(input).toHaveFocus();
  });
});

describe('searching', () => {
  it('drops the answer to a query that has changed since', async () => {
    const fake = createFakeBridge({ label: 'quicksearch' });
    await fake.post({ op: 'invoke', command: 'quicksearch_set_index', args: { entries } });
    const held: { message: HostMessage; release: () => void }[] = [];
    const slow: Bridge = {
      connect: (dispatch) => fake.connect(dispatch),
      post: (message) => {
        if (message.op !== 'invoke' || message.command !== 'quicksearch_search') {
          return fake.post(message);
        }
        return new Promise((resolve, reject) =>
          held.push({ message, release: () => fake.post(message).then(resolve, reject) }),
        );
      },
    };
    installBridge(slow);
    render(<QuickSearchPage />);
    const input = screen.getByRole('textbox', { name: 'Search your vault' });
    const user = userEvent.setup();
    await user.type(input, 'gi');
    await eventually(() => expect(held).toHaveLength(2));
    held[1]!.release(); // "gi" answers first …
    await screen.findByText('Gitlab');
    held[0]!.release(); // … then the stale answer to "g" arrives and is ignored
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(rows()).toHaveLength(2);
    expect(screen.queryByText('Mail')).not.toBeInTheDocument();
  });

  it("trims the query by the host's White_Space rule", async () => {
    const input = await open();
    // U+0085 is White_Space (String.prototype.trim keeps it); U+FEFF is not (trim drops it).
    fireEvent.change(input, { target: { value: '\u0085' } });
    await eventually(() => expect(bridge.windowState.height).toBe(52));
    expect(screen.queryByText('No matches.')).not.toBeInTheDocument();
    fireEvent.change(input, { target: { value: '\u00a0\ufeffgit\u0085' } });
    await screen.findByText('No matches.');
    expect(bridge.commandCalls('quicksearch_search')).toEqual([{ query: '\ufeffgit' }]);
  });

  it('starts from a clean slate each time the window gains focus', async () => {
    const input = await open();
    await userEvent.setup().type(input, 'git');
    await eventually(() => expect(rows()).toHaveLength(2));
    input.blur();
    act(() => bridge.deliver('window-focus-changed', { focused: true }));
    expect(input).toHaveValue('');
    expect(rows()).toHaveLength(0);
    expect(input).toHaveFocus();
    await eventually(() => expect(bridge.windowState.height).toBe(52));
  });
});

describe('copy result', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [{ ok: true }, 'Value copied.', 500],
    [{ ok: true, label: null }, 'Value copied.', 500],
    [{ ok: true, label: 'Username' }, 'Username copied.', 500],
    [{ ok: false, label: 'Password' }, 'Could not copy that item.', 1200],
  ])('%j shows %s and hides after %i ms', async (payload, text, delay) => {
    await open();
    bridge.windowState.visible = true;
    await act(async () => {
      await Promise.resolve();
    });
    act(() => bridge.deliver('quicksearch-copied', payload));
    expect(screen.getByText(text)).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(delay - 1);
    });
    expect(bridge.windowState.visible).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    await eventually(() => expect(bridge.windowState.visible).toBe(false));
  });

  it('gives up on a copy nobody answers after 3 s, then hides 1200 ms later', async () => {
    const input = await open();
    bridge.windowState.visible = true;
    fireEvent.change(input, { target: { value: 'mail' } });
    await eventually(() => expect(rows()).toHaveLength(1));
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByText('Copying…')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2999);
    });
    expect(screen.getByText('Copying…')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.getByText('Could not copy that item.')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1199);
    });
    expect(bridge.windowState.visible).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    await eventually(() => expect(bridge.windowState.visible).toBe(false));
  });

  it('an answer in time stops the wait', async () => {
    const input = await open();
    bridge.windowState.visible = true;
    fireEvent.change(input, { target: { value: 'mail' } });
    await eventually(() => expect(rows()).toHaveLength(1));
    fireEvent.keyDown(input, { key: 'Enter' });
    act(() => bridge.deliver('quicksearch-copied', { ok: true, label: 'Notes' }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(screen.getByText('Notes copied.')).toBeInTheDocument();
  });
});
