// What the user's desktop shows and does outside the pages: the keyboard, the clipboard, the
// windows' map state and the credential store, all on the harness's own display and bus.
import { spawn } from 'node:child_process';

import { waitUntil } from './processes.js';

/** Presses keys with xdotool, as a user at the keyboard (e.g. "ctrl+shift+k", "Down", "Return"). */
export async function pressKey(harness, ...keys) {
  await harness.x('xdotool', ['key', '--clearmodifiers', ...keys]);
}

/** Types text with xdotool into whatever window has the keyboard focus. */
export async function typeText(harness, text) {
  await harness.x('xdotool', ['type', '--delay', '40', text]);
}

/** The clipboard's text, read back through the X selection like any other program would. */
export async function clipboardText(harness) {
  return harness.x('xclip', ['-o', '-selection', 'clipboard']);
}

/** Waits until the clipboard holds exactly `expected`; returns what it held last. */
export async function waitForClipboard(harness, expected, timeoutMs = 10000) {
  let last = '';
  try {
    await waitUntil(async () => {
      last = await clipboardText(harness);
      return last === expected;
    }, 'the clipboard to hold the copied value', timeoutMs);
  } catch (error) {
    error.message += ` (it holds ${JSON.stringify(last)})`;
    throw error;
  }
  return last;
}

async function windowIds(harness, title) {
  const out = await harness.x('xdotool', ['search', '--name', `^${title}$`]).catch(() => '');
  return out.split('\n').filter(Boolean);
}

/** "IsViewable", "IsUnMapped" or "IsUnviewable" for the first window of that exact title. */
export async function mapState(harness, title) {
  const [id] = await windowIds(harness, title);
  if (!id) return 'absent';
  const info = await harness.x('xwininfo', ['-id', id]);
  return /Map State: (\w+)/.exec(info)?.[1] ?? 'unknown';
}

export function waitForMapState(harness, title, state, timeoutMs = 10000) {
  return waitUntil(async () => (await mapState(harness, title)) === state, `"${title}" to be ${state}`, timeoutMs);
}

/** The X id of the window with the keyboard focus and its title. */
export async function activeWindowTitle(harness) {
  const id = (await harness.x('xdotool', ['getactivewindow'])).trim();
  return (await harness.x('xdotool', ['getwindowname', id])).trim();
}

/** How many session records the program has in the Secret Service of the private bus. */
export async function storedSessionCount(harness) {
  const out = await harness.x('gdbus', [
    'call',
    '--session',
    '--dest',
    'org.freedesktop.secrets',
    '--object-path',
    '/org/freedesktop/secrets',
    '--method',
    'org.freedesktop.Secret.Service.SearchItems',
    "{'service': 'com.orvelle.desktop'}",
  ]);
  return (out.match(/\/org\/freedesktop\/secrets\/collection\//g) ?? []).length;
}

/**
 * Starts the program a second time with `args` (an `orvelle:` link), as a browser or a file
 * manager would; it hands them to the running program and exits. Resolves to its exit code.
 */
export function startAgain(harness, args, timeoutMs = 30000) {
  const second = spawn(harness.binaries.app, args, { env: harness.env, stdio: 'ignore' });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      second.kill('SIGKILL');
      reject(new Error(`the second start did not exit within ${timeoutMs / 1000} s`));
    }, timeoutMs);
    second.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}
