// Stories of the account and of working with others, on the real `orvelle` binary against the
// real reference vault service: a master password changed in Settings is the only one that
// unlocks after a restart and every item still opens; an invite link handed to the running
// program joins its organization. Then the zero-knowledge check, which also looks for the
// invite and organization keys.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { startAgain } from '../lib/desktop.js';
import {
  addItem,
  createOrganizationAndInvite,
  lock,
  openItem,
  openScreen,
  signInToHome,
  vaultRows,
} from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { openSealed } from '../lib/keys.js';
import { assertNothingLeftInTheClear } from '../lib/leaks.js';
import { resultsDir, storyHarness, withApp } from '../lib/scenario.js';
import { account, derivedKeys, itemName, randomKey, secret } from '../lib/secrets.js';
import { serviceCall } from '../lib/service.js';

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

describe('Orvelle desktop: the account and working with others', { skip: missing ?? false }, () => {
  const harness = storyHarness();

  test('a master password changed in Settings is the one that unlocks after a restart, and the items open', async () => {
    const casey = await account(harness, 'casey@example.test', 'Orchard-pebble-38-kindly');
    const newPassword = secret('Lighthouse-mosaic-71-evenly', 'new master password of casey');
    const login = {
      Name: itemName('Casey forum'),
      Username: secret('casey.f@forum.example', 'username'),
      Password: secret('Zp9!wQ4#rTx2$Lm-change', 'login password'),
    };
    const note = { Name: itemName('Casey recovery words'), Notes: secret('amber-kettle-5521 violet-orbit', 'note text') };

    await withApp(harness, 'm1-change-master-password', async (app) => {
      await signInToHome(app, casey, 'Casey');
      await openScreen(app, 'Vault');
      await addItem(app, 'Login', login);
      await addItem(app, 'Secure Note', note);
      await openScreen(app, 'Settings');
      await app.type('Current password', casey.password);
      await app.type('New password', newPassword);
      await app.type('Confirm new password', newPassword);
      await app.click('Change password');
      // Once every item is sealed under the new key the page starts again on the unlock screen.
      await app.waitForText('Welcome back', 120000);
    });
    await derivedKeys(harness, casey.email, newPassword);

    await withApp(harness, 'm1-unlock-with-the-new-password', async (app) => {
      await app.waitForText('Welcome back');
      await app.type('Master password', casey.password);
      await app.click('Unlock');
      await app.waitForText('Incorrect email or master password.');
      await app.type('Master password', newPassword);
      await app.click('Unlock');
      await app.waitForText('Hi, Casey', 60000);
      await openScreen(app, 'Vault');
      await vaultRows(app, [login.Name, note.Name]);
      await openItem(app, login.Name);
      await app.click('Reveal');
      await app.waitForText(login.Password);
    });
  });

  test('an invite link handed to the running program as a second start opens the join screen and joins', async () => {
    const olivia = await account(harness, 'olivia@example.test', 'Granite-meadow-45-gladly');
    const bob = await account(harness, 'bob@example.test', 'Copper-lantern-63-neatly');
    // A name with a space and an ampersand: the link carries it form-encoded.
    const orgName = itemName('Harbour & Sons', 'organization name', { keptOnDevice: true });
    let link;
    await withApp(harness, 't1-create-organization-and-invite', async (app) => {
      await signInToHome(app, olivia, 'Olivia');
      link = await createOrganizationAndInvite(app, orgName, bob.email);
      await lock(app);
    });
    const parts = /^orvelle:\/\/join-org\/([^?#]+)\?name=Harbour\+%26\+Sons#key=([A-Za-z0-9%]+)$/.exec(link);
    assert.ok(parts, `an invite link of the expected form, got ${link}`);
    const orgId = decodeURIComponent(parts[1]);
    const inviteKey = randomKey(decodeURIComponent(parts[2]), 'invite key');

    await withApp(harness, 't1-join-by-link', async (app) => {
      await signInToHome(app, bob, 'Bob');
      assert.equal(await startAgain(harness, [link]), 0);
      await app.useMain();
      await app.waitForText(`You've joined ${orgName} as Member.`, 60000);
      // The link's key opens the organization key the service holds for Bob, sealed.
      const { token } = await app.invokeHost('keychain_load_session');
      const members = (await serviceCall(harness, 'GET', `/organizations/${encodeURIComponent(orgId)}/members`, { token })).data;
      const mine = members.find((member) => member.email === bob.email);
      randomKey(await openSealed(JSON.parse(mine.wrapped_vault_key), inviteKey), 'organization key');

      await app.click(`View ${orgName}`);
      await app.waitForText(olivia.email);
      await lock(app);
    });
  });

  test("the service's files and log, the captured requests and the program's files hold no plaintext secret", async () => {
    await assertNothingLeftInTheClear(harness, join(resultsDir, 'zero-knowledge-teams-and-account.json'));
  });
});
