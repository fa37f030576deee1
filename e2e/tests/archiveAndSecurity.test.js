// A story through the archive and the security center on the real `orvelle` binary and the real
// reference vault service: an item archived from its detail is found in the archive and brought
// back, and the breach check lists a weak password used twice.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { addItem, openItem, openScreen, signInToHome, vaultRows } from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { storyHarness, withApp } from '../lib/scenario.js';
import { account, itemName } from '../lib/secrets.js';

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

describe('Orvelle desktop: archive and security center', { skip: missing ?? false }, () => {
  const harness = storyHarness();

  test('archive an item, restore it from the archive, then find a reused breached password', async () => {
    const sam = await account(harness, 'sam@example.test', 'Harbour-lantern-64-quietly');
    // A password every breach list holds, used for two logins: weak, reused and breached.
    const shared = 'password';
    const forum = { Name: itemName('Harbour forum'), Username: 'sam', Password: shared };
    const shop = { Name: itemName('Lantern shop'), Username: 'sam.s', Password: shared };

    await withApp(harness, 'a1-archive-restore-breach-check', async (app) => {
      await signInToHome(app, sam, 'Sam');
      await openScreen(app, 'Vault');
      await addItem(app, 'Login', forum);
      await addItem(app, 'Login', shop);

      await openItem(app, forum.Name);
      await app.click('Delete');
      await app.waitForText('Item moved to archive.');
      const rows = await vaultRows(app, [shop.Name]);
      assert.ok(!rows.some((row) => row.name === forum.Name), 'the archived login left the list');

      await openScreen(app, 'Archive');
      await app.waitForText(forum.Name);
      await app.click('Restore');
      await app.waitForText('Item restored to your vault.');
      await app.waitForText('Nothing is archived.');
      await openScreen(app, 'Vault');
      await vaultRows(app, [forum.Name, shop.Name]);

      await openScreen(app, 'Security');
      await app.waitForText('Weak passwords (2)');
      await app.waitForText('Reused passwords (2)');
      await app.click('Check for breaches');
      const text = await app.waitForText('2 passwords found in known breaches.', 60000);
      assert.match(text, /Your vault is rated/);
    });
  });
});
