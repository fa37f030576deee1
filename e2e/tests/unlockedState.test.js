// Stories about what outlives the unlocked vault, run on the real `orvelle` binary against the
// real reference vault service: tokens replaced by an unlock are ended, start links act once,
// and a desktop without a keyring still gets into the vault (for that run only).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { lock, signIn, signInToHome } from '../lib/flows.js';
import { Harness, missingPrerequisite } from '../lib/harness.js';
import { waitUntil } from '../lib/processes.js';
import { resultsDir, withApp } from '../lib/scenario.js';
import { account } from '../lib/secrets.js';
import { findPlaintext } from '../lib/zeroKnowledge.js';

const NO_KEYRING =
  "Your system keyring isn't available, so Orvelle can't keep you signed in after it closes.";

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

/** The status the service answers for a request with this bearer token. */
async function statusWith(harness, path, token) {
  const answer = await fetch(`${harness.origin}/api${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return { status: answer.status, body: answer.ok ? await answer.json() : null };
}

async function currentPath(app) {
  await app.useMain();
  return new URL(await app.driver.getCurrentUrl()).pathname;
}

describe('Orvelle desktop: nothing outlives the unlocked vault', { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let harness;

  before(async () => {
    mkdirSync(resultsDir, { recursive: true });
    harness = new Harness();
    await harness.start();
  });

  after(async () => {
    await harness?.stop();
    if (harness && !process.env.ORVELLE_E2E_KEEP) harness.removeFiles();
    else if (harness) console.log(`kept the run's files in ${harness.root}`);
  });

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
        async () => (await statusWith(harness, '/auth/me', replaced)).status === 401,
        'the replaced token to be refused',
        10000,
      );
      const sessions = await statusWith(harness, '/sessions', current);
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
