// Stories about what outlives the unlocked vault, run on the real `orvelle` binary against the
// real reference vault service: tokens replaced by an unlock are ended, start links act once,
// and a desktop without a keyring still gets into the vault (for that run only).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { lock, signIn, signInToHome } from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { waitUntil } from '../lib/processes.js';
import { storyHarness, withApp } from '../lib/scenario.js';
import { account } from '../lib/secrets.js';
import { serviceAnswer } from '../lib/service.js';
import { findPlaintext } from '../lib/zeroKnowledge.js';

const NO_KEYRING =
  "Your system keyring isn't available, so Orvelle can't keep you signed in after it closes.";

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

async function currentPath(app) {
  await app.useMain();
  return new URL(await app.driver.getCurrentUrl()).pathname;
}

describe('Orvelle desktop: nothing outlives the unlocked vault', { skip: missing ?? false }, () => {
  const harness = storyHarness();

  test('an unlock after a restart ends the token it replaces', async () => {
    const riley = await account(harness, 'riley@example.test', 'Juniper-basalt-82-softly');
    let replaced;
    await withApp(harness, 'u1-sign-in-before-restart', async (app) => {
      await signInToHome(app, riley, 'Riley');
      replaced = (await app.invokeHost('keychain_load_session')).token;
    });
    await withApp(harness, 'u1-unlock-ends-the-old-token', async (app) => {
      await app.waitForText('Welcome back');
      await app.type('Master password', riley.password);
      await app.click('Unlock');
      await app.waitForText('Hi, Riley', 60000);
      const current = (await app.invokeHost('keychain_load_session')).token;
      assert.notEqual(current, replaced);
      await waitUntil(
        async () => (await serviceAnswer(harness, 'GET', '/auth/me', { token: replaced })).status === 401,
        'the replaced token to be refused',
        10000,
      );
      const sessions = await serviceAnswer(harness, 'GET', '/sessions', { token: current });
      assert.deepEqual(
        sessions.body.data.map((session) => session.is_current),
        [true],
        'one active session: this one',
      );
      await lock(app);
    });
  });

  test('a start link opens once: not again after a lock and the next sign-in', async () => {
    const kai = await account(harness, 'kai@example.test', 'Ember-quartz-36-lightly');
    await withApp(
      harness,
      'u2-start-link-once',
      async (app) => {
        await signIn(app, kai);
        await app.byText('Your vault is empty.'); // the link's screen, not home
        assert.equal(await currentPath(app), '/vault');
        await lock(app);
        await signInToHome(app, kai, 'Kai');
        await new Promise((resolve) => setTimeout(resolve, 1500)); // time enough for a stray link
        assert.equal(await currentPath(app), '/');
        await lock(app);
      },
      { args: ['orvelle://vault'] },
    );
  });

  // Last: the keyring stays stopped for the rest of this harness.
  test('without a Secret Service the vault opens for this run, and sign-in says why', async () => {
    const drew = await account(harness, 'drew@example.test', 'Cobalt-meadow-17-kindly');
    await harness.stopKeyring();
    await withApp(harness, 'u3-no-keyring', async (app) => {
      await app.waitForText(NO_KEYRING);
      await signInToHome(app, drew, 'Drew');
      await lock(app);
      await app.waitForText(NO_KEYRING);
      assert.doesNotMatch(await app.bodyText(), /could not be removed|could not be read/);
    });
    // No stand-in store either: the program's files in the home folder do not hold the session.
    assert.deepEqual(findPlaintext(harness.home, new Map([[drew.email, 'the session e-mail']])), []);
  });
});
