// The program as a citizen of a Linux desktop, on the real binary: an `orvelle:` link opened the
// way a browser opens it (xdg-open through the registered desktop entry) reaches the running
// program; copied secrets carry the clipboard managers' "do not record" hint and are cleared
// after the chosen time unless something else was copied; the vault locks when logind announces
// sleep (a mocked logind on a private system bus) and after the chosen inactivity.
// Time runs ten times faster for the program here (ORVELLE_TEST_SECOND_MS=100).
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { By } from 'selenium-webdriver';

import { clipboardText, storedSessionCount, waitForClipboard } from '../lib/desktop.js';
import { addItem, openItem, openScreen, signIn, signInToHome } from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { waitForOutput, waitUntil } from '../lib/processes.js';
import { storyHarness, withApp } from '../lib/scenario.js';
import { account, itemName, secret } from '../lib/secrets.js';

const run = promisify(execFile);
const DBUS_PYTHON = '/usr/bin/python3'; // python3-dbusmock is a Debian package
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function missingHere() {
  const base = missingPrerequisite();
  if (base) return base;
  for (const tool of ['xdg-open', 'xdg-mime', 'gdbus']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) return `${tool} is not installed`;
  }
  if (spawnSync(DBUS_PYTHON, ['-c', 'import dbusmock']).status !== 0) return 'python3-dbusmock is not installed';
  return null;
}
const missing = missingHere();
if (missing) console.log(`SKIPPED Linux desktop tests: ${missing}`);

/** A second private bus standing in for the system bus, with logind mocked on it. */
async function startMockLogind(harness) {
  const config = join(harness.root, 'system-bus.conf');
  const socketDir = join(harness.root, 'system-bus');
  mkdirSync(socketDir, { recursive: true });
  writeFileSync(
    config,
    readFileSync(join(harness.root, 'bus.conf'), 'utf8')
      .replace('<type>session</type>', '<type>system</type>')
      .replace(/<listen>[^<]*<\/listen>/, `<listen>unix:dir=${socketDir}</listen>`),
  );
  const bus = harness.processes.start('system-bus', 'dbus-daemon', ['--nofork', '--print-address=1', `--config-file=${config}`], {
    env: harness.env,
    logFile: join(harness.logs, 'system-bus.log'),
  });
  const [, address] = await waitForOutput(bus, /^(unix:\S+)$/m, 'the private system bus');
  harness.env.DBUS_SYSTEM_BUS_ADDRESS = address;
  harness.processes.start('logind', DBUS_PYTHON, ['-m', 'dbusmock', '--system', '--template', 'logind'], {
    env: harness.env,
    logFile: join(harness.logs, 'logind.log'),
  });
  await waitUntil(
    async () =>
      (await run('gdbus', ['introspect', '--system', '--dest', 'org.freedesktop.login1', '--object-path', '/org/freedesktop/login1'], { env: harness.env }).catch(() => ({ stdout: '' }))).stdout.includes('GetSession'),
    'the mocked logind',
  );
}

async function announceSleep(harness) {
  await run(
    'gdbus',
    ['call', '--system', '--dest', 'org.freedesktop.login1', '--object-path', '/org/freedesktop/login1',
      '--method', 'org.freedesktop.DBus.Mock.EmitSignal', 'org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', '[<true>]'],
    { env: harness.env },
  );
}

/** Registers the desktop entry for this user, its Exec pointing at the binary under test. */
async function registerDesktopEntry(harness) {
  const applications = join(harness.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  mkdirSync(harness.env.XDG_CONFIG_HOME, { recursive: true });
  const entry = readFileSync(join(repoRoot, 'packaging/desktop/com.orvelle.desktop.desktop'), 'utf8').replace(
    /^Exec=orvelle /m,
    `Exec=${harness.binaries.app} `,
  );
  writeFileSync(join(applications, 'com.orvelle.desktop.desktop'), entry);
  await run('xdg-mime', ['default', 'com.orvelle.desktop.desktop', 'x-scheme-handler/orvelle'], { env: harness.env });
}

/** Picks an option of the labelled select, as a user would. */
async function choose(app, label, option) {
  await app.waitFor(`"${label}" to be set to "${option}"`, async () => {
    const [select] = await app.driver.findElements(By.xpath(`//select[@id = //label[normalize-space() = '${label}']/@for]`));
    if (!select || !(await select.isEnabled())) return false;
    await select.findElement(By.xpath(`./option[normalize-space() = '${option}']`)).click();
    return (await app.driver.executeScript('return arguments[0].selectedOptions[0]?.text', select)) === option;
  });
}

async function clipboardTargets(harness) {
  return (await harness.x('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'])).split('\n');
}

async function clipboardIsEmpty(harness) {
  const text = await clipboardText(harness).catch(() => '');
  return text === '';
}

describe('Orvelle on a Linux desktop', { skip: missing ?? false }, () => {
  const harness = storyHarness({
    async start(harness) {
      harness.env.ORVELLE_TEST_SECOND_MS = '100';
      // The start order matters: the program (started by the driver) inherits the system bus.
      await harness.startDisplay();
      await harness.startBus();
      await startMockLogind(harness);
      await harness.startService();
      await harness.startWebDriver();
      await registerDesktopEntry(harness);
    },
  });

  test('a browser-style link opens Settings; copied secrets are hinted and cleared; sleep and inactivity lock', async () => {
    const kim = await account(harness, 'kim@example.test', 'Saffron-beacon-27-lightly');
    const login = {
      Name: itemName('Kim mail'),
      Username: secret('kim.mail@example.test', 'username'),
      Password: secret('Vk3!qZr8#mWp4$Lt-desk', 'login password'),
    };
    await withApp(harness, 'linux-desktop', async (app) => {
      await signInToHome(app, kim, 'Kim');

      // A link opened as a browser opens it: xdg-open finds the desktop entry, whose Exec starts
      // a second process that hands the link to the running program.
      await run('xdg-open', ['orvelle://settings'], { env: harness.env, timeout: 20000 });
      await app.waitForText('Lock after inactivity');
      assert.match(await app.driver.getCurrentUrl(), /\/settings$/);
      await choose(app, 'Lock after inactivity', 'Never');
      await choose(app, 'Clear copied secrets after', '30 seconds');

      await openScreen(app, 'Vault');
      await addItem(app, 'Login', login);
      await openItem(app, login.Name);
      await app.click('Copy Password');
      await waitForClipboard(harness, login.Password);
      const targets = await clipboardTargets(harness);
      assert.ok(targets.includes('x-kde-passwordManagerHint'), `targets: ${targets.join(' ')}`);
      assert.equal(await harness.x('xclip', ['-o', '-selection', 'clipboard', '-t', 'x-kde-passwordManagerHint']), 'secret');
      // 30 seconds at a tenth of the speed: gone after about 3 s.
      await waitUntil(() => clipboardIsEmpty(harness), 'the copied password to be cleared', 15000);

      // Something copied after the secret stays.
      await app.click('Copy Password');
      await waitForClipboard(harness, login.Password);
      await harness.x('sh', ['-c', 'printf "shopping list" | xclip -i -selection clipboard']);
      await new Promise((done) => setTimeout(done, 5000));
      assert.equal(await clipboardText(harness), 'shopping list');

      // logind announces sleep: the vault locks and the stored session is gone.
      await announceSleep(harness);
      await app.waitForText('Sign in to Orvelle');
      assert.equal(await storedSessionCount(harness), 0);

      // Inactivity: 1 minute at a tenth of the speed.
      await signIn(app, kim);
      await app.waitForText('Hi, Kim', 60000);
      await openScreen(app, 'Settings');
      await choose(app, 'Lock after inactivity', '1 minute');
      await app.waitForText('Sign in to Orvelle', 30000);
    });
  });
});
