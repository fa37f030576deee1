// Child processes the harness starts, remembered by pid so that they (and only they) are stopped
// afterwards, newest first, even when a test fails.
import { spawn } from 'node:child_process';
import { createWriteStream, readFileSync } from 'node:fs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** The pids of a process's direct children, read from /proc. */
export function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/** A process and all its descendants, parents first. */
export function processTree(pid) {
  const all = [pid];
  for (const child of childPids(pid)) all.push(...processTree(child));
  return all;
}

/** Ends one process by pid: SIGTERM, then SIGKILL when it does not go within the grace time. */
export async function stopPid(pid, graceMs = 3000) {
  if (!alive(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  for (let waited = 0; waited < graceMs && alive(pid); waited += 50) await sleep(50);
  if (alive(pid)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // it ended between the check and the kill
    }
  }
}

export class ProcessGroup {
  constructor() {
    /** @type {{name: string, child: import('node:child_process').ChildProcess, tree: boolean}[]} */
    this.entries = [];
  }

  /**
   * Starts a program with its output written to a log file. With `tree`, the process's
   * descendants are stopped with it (for programs that start others, like the WebDriver server).
   */
  start(name, command, args, { env, logFile, stdin = 'ignore', tree = false } = {}) {
    const child = spawn(command, args, { env, stdio: [stdin, 'pipe', 'pipe'] });
    if (logFile) {
      const log = createWriteStream(logFile, { flags: 'a' });
      child.stdout.pipe(log);
      child.stderr.pipe(log);
    }
    child.on('error', () => {}); // reported by the caller's wait on its output or exit
    this.entries.push({ name, child, tree });
    return child;
  }

  /** Stops one started process (and its descendants when started with `tree`). */
  async stop(child) {
    const index = this.entries.findIndex((entry) => entry.child === child);
    if (index < 0) return;
    const [entry] = this.entries.splice(index, 1);
    await stopEntry(entry);
  }

  async stopAll() {
    while (this.entries.length) await stopEntry(this.entries.pop());
  }
}

async function stopEntry({ child, tree }) {
  if (child.pid === undefined) return;
  // Descendants first, so a parent cannot restart them and none is left orphaned.
  const pids = tree ? processTree(child.pid).reverse() : [child.pid];
  for (const pid of pids) await stopPid(pid);
}

/** Resolves with the first match of `pattern` in a child's combined output, or rejects. */
export function waitForOutput(child, pattern, what, timeoutMs = 60000) {
  return new Promise((resolve, reject) => {
    let output = '';
    const timer = setTimeout(
      () => finish(new Error(`${what} did not start within ${timeoutMs} ms: ${output}`)),
      timeoutMs,
    );
    const onData = (chunk) => {
      output += chunk.toString();
      const match = pattern.exec(output);
      if (match) finish(null, match);
    };
    const onExit = (code, signal) =>
      finish(new Error(`${what} exited (${code ?? signal}) before it was ready: ${output}`));
    const onError = (error) => finish(new Error(`${what} could not be started: ${error.message}`));
    function finish(error, match) {
      clearTimeout(timer);
      child.off('error', onError);
      child.stdout.off('data', onData);
      child.stderr.off('data', onData);
      child.off('exit', onExit);
      if (error) reject(error);
      else resolve(match);
    }
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', onExit);
    child.once('error', onError);
  });
}

/** Polls `check` until it returns a truthy value; rejects with `what` after `timeoutMs`. */
export async function waitUntil(check, what, timeoutMs = 30000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const why = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`Timed out after ${timeoutMs} ms waiting for ${what}${why}`);
    }
    await sleep(intervalMs);
  }
}

/**
 * Settles like `promise`, or rejects after `ms` with a message naming `what`: a WebDriver
 * command whose session went bad can otherwise wait for ever.
 */
export function withinTime(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`Timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export { sleep };
