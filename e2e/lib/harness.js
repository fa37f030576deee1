// The world the program runs in during the end-to-end tests, each part in its own temporary
// directory: a virtual display with a window manager, a private D-Bus session with an unlocked
// gnome-keyring, the reference vault service on a free loopback port with a fresh SQLite file,
// reached through a relay that records every exchange, and WebKitWebDriver, which starts
// `orvelle --automation` for each WebDriver session.
import { execFile, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { ProcessGroup, waitForOutput, waitUntil } from './processes.js';
import { Recorder } from './recorder.js';

const run = promisify(execFile);
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** Where the program and the service are: ORVELLE_BIN / ORVELLE_VAULT_SERVICE, else build/. */
export function binaries() {
  const build = process.env.ORVELLE_BUILD_DIR ?? join(repoRoot, 'build');
  return {
    app: process.env.ORVELLE_BIN ?? join(build, 'host/orvelle'),
    service: process.env.ORVELLE_VAULT_SERVICE ?? join(build, 'server/orvelle-vault-service'),
  };
}

const requiredTools = [
  'Xvfb',
  'openbox',
  'xdotool',
  'xclip',
  'xprop',
  'xwininfo',
  'dbus-daemon',
  'dbus-send',
  'gnome-keyring-daemon',
  'WebKitWebDriver',
];

/** Why the end-to-end tests cannot run here, or null when everything they need is present. */
export function missingPrerequisite() {
  const { app, service } = binaries();
  if (!existsSync(app)) return `the desktop program is not built (${app})`;
  if (!existsSync(service)) return `the reference vault service is not built (${service})`;
  for (const tool of requiredTools) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0)
      return `${tool} is not installed (scripts/install-deps.sh installs it)`;
  }
  return null;
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

function busConfig(runtimeDir) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${runtimeDir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

export class Harness {
  /** `testClock`: the service lets the tests move its clock forward (`advanceClock`). */
  constructor({ testClock = false } = {}) {
    this.testClock = testClock;
    this.processes = new ProcessGroup();
    this.root = mkdtempSync(join(tmpdir(), 'orvelle-e2e-'));
    this.home = join(this.root, 'home');
    this.logs = join(this.root, 'logs');
    this.serviceDir = join(this.root, 'service');
    this.dbPath = join(this.serviceDir, 'vault.sqlite3');
    this.outboxPath = join(this.serviceDir, 'outbox.txt');
    this.serviceLog = join(this.logs, 'service.log');
    this.requestLog = join(this.logs, 'requests.log'); // every exchange with the service
    this.appLog = join(this.logs, 'webdriver-and-app.log');
    this.binaries = binaries();
    const runtime = join(this.root, 'runtime');
    for (const dir of [this.home, this.logs, this.serviceDir, runtime]) mkdirSync(dir, { recursive: true });
    chmodSync(runtime, 0o700);
    chmodSync(this.serviceDir, 0o700);
    // Nothing the tests start may touch the real home directory.
    this.env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      TZ: 'UTC',
      HOME: this.home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local/share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_STATE_HOME: join(this.home, '.local/state'),
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
    };
  }

  /** Starts everything; on failure stops what was started and rethrows. */
  async start() {
    // An interrupted run (Ctrl+C, a CI time-out) still stops what it started.
    this.onSignal = (signal) => {
      this.stop()
        .then(() => process.env.ORVELLE_E2E_KEEP || this.removeFiles())
        .finally(() => process.exit(signal === 'SIGINT' ? 130 : 143));
    };
    process.once('SIGINT', this.onSignal);
    process.once('SIGTERM', this.onSignal);
    try {
      await this.startDisplay();
      await this.startBus();
      await this.startService();
      await this.startWebDriver();
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  async startDisplay() {
    const xvfb = this.processes.start(
      'Xvfb',
      'Xvfb',
      ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
      { env: this.env, logFile: join(this.logs, 'xvfb.log') },
    );
    const [, display] = await waitForOutput(xvfb, /^(\d+)$/m, 'Xvfb');
    this.env.DISPLAY = `:${display}`;
    await this.startWindowManager();
  }

  /**
   * Starts openbox and waits until it manages the display. A window manager that ended before
   * that (it has been seen to on a busy machine) is started again rather than waited for until
   * the time runs out; the error names what its log said.
   */
  async startWindowManager(attempts = 3) {
    const logFile = join(this.logs, 'openbox.log');
    const managed = async () =>
      (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: this.env })).stdout.includes('window id');
    for (let attempt = 1; ; attempt++) {
      const openbox = this.processes.start('openbox', 'openbox', ['--sm-disable'], { env: this.env, logFile });
      let ended = null;
      openbox.once('exit', (code, signal) => (ended = code ?? signal));
      try {
        await waitUntil(async () => ended !== null || managed(), 'openbox to manage the display');
        if (ended === null) return;
        throw new Error(`openbox ended (${ended}) before it managed the display`);
      } catch (error) {
        const log = existsSync(logFile) ? readFileSync(logFile, 'utf8').trim().slice(-2000) : '';
        const message = `${error.message}${log ? `; openbox.log:\n${log}` : ''}`;
        if (ended === null || attempt >= attempts) throw new Error(message);
        process.stderr.write(`${message}\nstarting openbox again\n`);
        await this.processes.stop(openbox);
      }
    }
  }

  async startBus() {
    const runtime = this.env.XDG_RUNTIME_DIR;
    const config = join(this.root, 'bus.conf');
    writeFileSync(config, busConfig(runtime));
    const bus = this.processes.start(
      'dbus-daemon',
      'dbus-daemon',
      ['--nofork', '--print-address=1', `--config-file=${config}`],
      { env: this.env, logFile: join(this.logs, 'dbus.log') },
    );
    const [, address] = await waitForOutput(bus, /^(unix:\S+)$/m, 'the private D-Bus session');
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
    // An empty line on standard input unlocks (and creates) the login collection.
    const keyring = (this.keyring = this.processes.start(
      'gnome-keyring-daemon',
      'gnome-keyring-daemon',
      ['--foreground', '--unlock', '--components=secrets'],
      { env: this.env, logFile: join(this.logs, 'keyring.log'), stdin: 'pipe' },
    ));
    keyring.stdin.end('\n');
    await waitUntil(
      async () =>
        (
          await run(
            'dbus-send',
            [
              '--session',
              '--print-reply=literal',
              '--dest=org.freedesktop.DBus',
              '/org/freedesktop/DBus',
              'org.freedesktop.DBus.NameHasOwner',
              'string:org.freedesktop.secrets',
            ],
            { env: this.env },
          )
        ).stdout.includes('true'),
      'gnome-keyring to serve the Secret Service',
    );
  }

  /**
   * Starts the service behind the recording relay; `origin` is the relay's, which everyone uses.
   * A restart keeps both ports, so a running program finds the service again.
   */
  async startService() {
    const port = this.servicePort ?? 0;
    this.service = this.processes.start(
      'orvelle-vault-service',
      this.binaries.service,
      [
        '--listen',
        `127.0.0.1:${port}`,
        '--db',
        this.dbPath,
        '--insecure-fast-hashing',
        ...(this.testClock ? ['--insecure-test-clock'] : []),
      ],
      { env: this.env, logFile: this.serviceLog },
    );
    const [, serviceOrigin, chosenPort] = await waitForOutput(
      this.service,
      /listening on (http:\/\/127\.0\.0\.1:(\d+))/,
      'the reference vault service',
    );
    this.servicePort = Number(chosenPort);
    this.recorder = new Recorder(serviceOrigin, this.requestLog);
    const origin = await this.recorder.listen(this.recorderPort ?? 0);
    this.recorderPort = this.recorder.port;
    this.origin = origin;
    this.env.ORVELLE_API_URL = `${origin}/api`;
    this.env.ORVELLE_WEBSITE_URL = origin;
    this.env.ORVELLE_BREACH_URL = `${origin}/breach`;
  }

  /** Moves the service's clock forward for every time rule (waits, expiry); needs `testClock`. */
  async advanceClock(hours) {
    const answer = await fetch(`${this.origin}/api/testing/clock`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ advance_hours: hours }),
    });
    if (!answer.ok) throw new Error(`moving the service clock: HTTP ${answer.status} ${await answer.text()}`);
  }

  /** Stops gnome-keyring: the bus then has no Secret Service, as on a minimal desktop. */
  async stopKeyring() {
    if (this.keyring) await this.processes.stop(this.keyring);
    this.keyring = null;
  }

  /** Stops the reference service and its relay (the program then cannot reach it). */
  async stopService() {
    await this.recorder?.close();
    this.recorder = null;
    if (this.service) await this.processes.stop(this.service);
    this.service = null;
  }

  /** A WebDriver server that stopped answering is replaced, so the next story starts clean. */
  async restartWebDriver() {
    if (this.webDriver) await this.processes.stop(this.webDriver);
    await this.startWebDriver();
  }

  async startWebDriver() {
    const port = await freePort();
    const driver = this.processes.start('WebKitWebDriver', 'WebKitWebDriver', [`--port=${port}`], {
      env: this.env,
      logFile: this.appLog,
      tree: true, // the orvelle processes it starts are its children
    });
    this.webDriver = driver;
    this.webDriverUrl = `http://127.0.0.1:${port}`;
    await waitUntil(async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited (${driver.exitCode})`);
      const answer = await fetch(`${this.webDriverUrl}/status`);
      return answer.ok;
    }, 'WebKitWebDriver to answer');
  }

  /**
   * Creates an account with the service's own tool, as a script would, and returns its
   * key-derivation parameters (`salt`, `kdf_iterations`) as the service hands them to a client.
   */
  async createAccount(email, password, { verified = true } = {}) {
    const args = ['create-account', '--email', email, '--password-stdin', '--db', this.dbPath];
    if (verified) args.push('--verified');
    const result = spawnSync(this.binaries.service, args, {
      env: this.env,
      input: `${password}\n`,
      encoding: 'utf8',
      timeout: 60000,
    });
    if (result.status !== 0)
      throw new Error(`create-account ${email} failed: ${result.stderr || result.stdout || result.error}`);
    return this.kdfParams(email);
  }

  /** An account's key-derivation parameters (`salt`, `kdf_iterations`) as a client gets them. */
  async kdfParams(email) {
    const answer = await fetch(`${this.origin}/api/auth/kdf-params`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email }),
    });
    if (!answer.ok) throw new Error(`kdf-params for ${email}: HTTP ${answer.status}`);
    return answer.json();
  }

  /** Runs an X client (xdotool, xclip, xwininfo…) on the test display. */
  async x(command, args, options = {}) {
    const { stdout } = await run(command, args, { env: this.env, timeout: 10000, ...options });
    return stdout;
  }

  /** A picture of the whole virtual display (ImageMagick's `import`, when installed). */
  async captureScreen(file) {
    if (!this.env.DISPLAY || spawnSync('sh', ['-c', 'command -v import']).status !== 0) return;
    await run('import', ['-window', 'root', file], { env: this.env, timeout: 20000 });
  }

  async stop() {
    await this.recorder?.close();
    this.recorder = null;
    await this.processes.stopAll();
    if (this.onSignal) {
      process.off('SIGINT', this.onSignal);
      process.off('SIGTERM', this.onSignal);
    }
  }

  /** Removes the temporary directories; the zero-knowledge check reads them first. */
  removeFiles() {
    rmSync(this.root, { recursive: true, force: true });
  }
}
