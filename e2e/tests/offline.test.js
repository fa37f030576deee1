// The vault on a device that had it open before, with the service out of reach: the real `orvelle`
// binary signs in from the sealed copy it keeps, refuses a wrong password, pauses every write,
// and goes back online by itself once the reference service answers again on the same address.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { addItem, lock, openScreen, signIn, signInToHome, vaultRows } from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { assertNothingLeftInTheClear } from '../lib/leaks.js';
import { resultsDir, storyHarness, withApp } from '../lib/scenario.js';
import { account, itemName, secret } from '../lib/secrets.js';

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

const OFFLINE = 'Offline — showing your vault as of';

describe('Orvelle desktop: the vault offline', { skip: missing ?? false }, () => {
  const harness = storyHarness();

  /** The sealed vault copies the program keeps for this machine's accounts. */
  function vaultCopies() {
    const dir = join(harness.env.XDG_DATA_HOME, 'com.orvelle.desktop', 'vault-copies');
    return existsSync(dir) ? readdirSync(dir).filter((name) => name.endsWith('.vault')) : [];
  }

  test('signs in from the copy on this device, refuses a wrong password, pauses writes, and comes back online', async () => {
    const olive = await account(harness, 'olive@example.test', 'Lantern-orchard-38-softly');
    const login = {
      Name: itemName('Orchard savings'),
      Username: secret('olive.orchard', 'offline login username'),
      Password: secret('Qz8!orchard-Vault-27', 'offline login password'),
    };

    await withApp(harness, 'o1-offline-from-the-copy', async (app) => {
      await signInToHome(app, olive, 'Olive');
      await openScreen(app, 'Vault');
      await addItem(app, 'Login', login);
      await vaultRows(app, [login.Name]);
      await app.waitFor('the vault copy to be written', async () => vaultCopies().length === 1);
      await lock(app);
      await harness.stopService();

      await signIn(app, { email: olive.email, password: 'Lantern-orchard-38-loudly' });
      await app.waitForText('Incorrect master password.');
      assert.ok(!(await app.bodyText()).includes(OFFLINE), 'a wrong password opens nothing');

      await signIn(app, olive);
      await app.waitForText(OFFLINE, 60000);
      await openScreen(app, 'Vault');
      await vaultRows(app, [login.Name]);
      const add = await app.control('Add item');
      assert.equal(await add.isEnabled(), false, 'Add item is paused while offline');
      await harness.captureScreen(join(resultsDir, 'o1-offline-from-the-copy.offline.png'));
      // Screens shown offline list what the copy holds; they do not try the service and fail.
      assert.ok(!(await app.bodyText()).includes('Could not reach Orvelle'), 'the list stays on screen');

      await harness.startService();
      await app.waitForNoText(OFFLINE, 60000);
      await app.waitFor('Add item to be enabled again', async () => (await app.control('Add item')).isEnabled());
      await vaultRows(app, [login.Name]);
    });
  });

  test("the copy on this device, the service's files and the captured requests hold no plaintext secret", async () => {
    assert.equal(vaultCopies().length, 1);
    await assertNothingLeftInTheClear(harness, join(resultsDir, 'zero-knowledge-offline.json'));
  });
});
