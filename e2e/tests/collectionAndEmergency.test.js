// Two stories of several accounts on one device, the program switching between them: an item an
// owner adds to a collection opens in the app of a member who joined by invite link, and an
// emergency contact reads the owner's vault read-only once the wait has passed (the service's
// clock is moved forward for it). Key pairs of the other accounts and the owner's personal item
// are set up through the service, as if made on another device. Then the zero-knowledge check,
// which also looks for every organization, collection, item and invite key, the private keys and
// the owner's key as released to the contact.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { startAgain } from '../lib/desktop.js';
import { createOrganizationAndInvite, fillItemForm, lock, openScreen, signInToHome } from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { itemKeysOf, keysKeptByProgram, privateKeyOf, registerKeyPair, rsaUnwrap, sealText } from '../lib/keys.js';
import { assertNothingLeftInTheClear } from '../lib/leaks.js';
import { resultsDir, storyHarness, withApp } from '../lib/scenario.js';
import { account, itemName, randomKey, secret } from '../lib/secrets.js';
import { serviceAnswer, serviceCall, serviceLogin } from '../lib/service.js';

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);

/** The bearer token of the account signed in to the running program. */
async function programToken(app) {
  return (await app.invokeHost('keychain_load_session')).token;
}


describe('Orvelle desktop: collections and emergency access', { skip: missing ?? false }, () => {
  const harness = storyHarness({ testClock: true });
  let alice;

  before(async () => {
    alice = await account(harness, 'alice@example.test', 'Marble-harbour-52-briskly');
  });

  test('an item the owner adds to a collection opens in the app of a viewer who joined by invite link', async () => {
    const bob = await account(harness, 'bob@example.test', 'Cobalt-willow-17-gently');
    randomKey(await registerKeyPair(harness, bob), 'private key of bob');
    const orgName = itemName('Quayside Studio', 'organization name', { keptOnDevice: true });
    const collectionName = itemName('Deploy keys', 'collection name');
    const login = {
      Name: itemName('Staging database'),
      Username: secret('deploy-bot', 'collection item username'),
      Password: secret('Vx7#q2!Lm9$TzR4-shared', 'collection item password'),
    };

    await withApp(harness, 'c1-collection-item-opens-for-a-viewer', async (app) => {
      await signInToHome(app, alice, 'Alice');
      const link = await createOrganizationAndInvite(app, orgName, bob.email);
      randomKey(decodeURIComponent(/#key=(.+)$/.exec(link)[1]), 'invite key');

      await app.click('Collections');
      await app.type('Name', collectionName);
      await app.click('Create');
      await app.waitForText('Collection created.');
      await app.click(`View ${collectionName}`);
      await app.type('Email address', bob.email); // "Access" stays at its default, Viewer
      await app.click('Add', { within: "//form[.//label[normalize-space() = 'Email address']]" });
      await app.waitForText('Member added.');
      await app.click('Add item');
      await fillItemForm(app, 'Login', login);
      await app.waitForText('Item added to the collection.');
      await app.byText(login.Name);

      // The keys as Alice's program keeps them, and the item key as the service holds it.
      const kept = await keysKeptByProgram(app, alice.encKey);
      assert.equal(kept.organizations.size, 1, 'the organization key kept sealed');
      assert.equal(kept.collections.size, 2, 'the default and the new collection keys kept sealed');
      for (const key of kept.organizations.values()) randomKey(key, 'organization key');
      for (const key of kept.collections.values()) randomKey(key, 'collection key');
      const [collectionId] = [...kept.collections.keys()].slice(-1);
      const token = await programToken(app);
      const itemKeys = await itemKeysOf(harness, token, collectionId, kept.collections.get(collectionId));
      assert.equal(itemKeys.size, 1);
      for (const key of itemKeys.values()) randomKey(key, 'collection item key');
      randomKey((await privateKeyOf(harness, token, alice.encKey)).text, 'private key of alice');
      await lock(app);

      await signInToHome(app, bob, 'Bob');
      assert.equal(await startAgain(harness, [link]), 0);
      await app.useMain();
      await app.waitForText(`You've joined ${orgName} as Member.`, 60000);
      await app.click(`View ${orgName}`);
      await app.click('Collections');
      await app.click(`View ${collectionName}`);
      const screen = await app.waitForText('No service accounts yet.');
      assert.ok(!screen.includes('Add a member') && !screen.includes('Rotate key'), 'a viewer manages nothing');
      await app.click('View', { within: `//li[.//*[normalize-space() = '${login.Name}']]` });
      await app.waitForText(login.Username);
      await app.click('Reveal');
      await app.waitForText(login.Password);

      // Bob's device holds the same keys, under his own encryption key.
      const bobs = await keysKeptByProgram(app, bob.encKey);
      assert.deepEqual([...bobs.organizations.values()], [...kept.organizations.values()]);
      assert.equal(bobs.collections.get(collectionId), kept.collections.get(collectionId));
    });
  });

  test("an emergency contact reads the owner's vault read-only once the shortest wait has passed", async () => {
    const dave = await account(harness, 'dave@example.test', 'Saffron-delta-64-calmly');
    randomKey(await registerKeyPair(harness, dave), 'private key of dave');
    const will = {
      name: itemName('Letter to the family'),
      username: secret('alice.home', 'personal item username'),
      password: secret('Qp4&Wn8!Hz2-estate', 'personal item password'),
    };
    await serviceCall(harness, 'POST', '/vault/items', {
      token: await serviceLogin(harness, alice),
      body: { type: 'login', ...(await sealText(JSON.stringify(will), alice.encKey)) },
    });

    await withApp(harness, 'c2-emergency-contact-reads-the-vault', async (app) => {
      await signInToHome(app, alice, 'Alice');
      await openScreen(app, 'Emergency access');
      await app.type("Contact's email", dave.email);
      await app.choose('Wait period', '24 hours');
      await app.click('Add contact');
      await app.waitForText('Emergency contact added.');
      await app.waitForText('Active · 24h wait');
      await lock(app);

      await signInToHome(app, dave, 'Dave');
      await openScreen(app, 'Emergency access');
      await app.waitForText(alice.email);
      await app.click('Request access');
      await app.waitForText('Request sent — the owner has been notified.');
      await app.waitForText('Waiting until');
      assert.ok(!(await app.bodyText()).includes('View vault'));

      // Until the wait is over the service hands out neither the key nor the items.
      const token = await programToken(app);
      const [grant] = (await serviceCall(harness, 'GET', '/emergency-access', { token })).granted_to_me;
      const refused = async () => {
        for (const path of [`/emergency-access/${grant.id}`, `/emergency-access/${grant.id}/items`]) {
          const answer = await serviceAnswer(harness, 'GET', path, { token });
          assert.deepEqual([answer.status, answer.body.message], [403, "Access hasn't been approved yet."], path);
        }
      };
      await refused();
      await harness.advanceClock(23);
      await refused();
      await harness.advanceClock(1);

      await openScreen(app, 'Home');
      await openScreen(app, 'Emergency access');
      await app.waitForText('Approved — ready to view');
      await app.click('View vault');
      await app.waitForText(`${alice.email}'s vault (read-only)`);
      await app.click(will.name, { within: "//*[@role = 'dialog']" });
      await app.waitForText(will.password);
      // Alice's collection item is sealed under its own key, not hers: it is left out.
      const rows = await app.driver.executeScript(
        "return [...document.querySelectorAll('.emergency-vault__name')].map((row) => row.innerText.trim());",
      );
      assert.deepEqual(rows, [will.name]);

      // The key the grant releases to Dave, unwrapped with his private key, is Alice's own.
      const { data } = await serviceCall(harness, 'GET', `/emergency-access/${grant.id}`, { token });
      const released = await rsaUnwrap((await privateKeyOf(harness, token, dave.encKey)).key, data.wrapped_vault_key);
      assert.equal(released, alice.encKey);
      randomKey(released, "alice's encryption key as released to dave");
    });
  });

  test("the service's files and log, the captured requests and the program's files hold no plaintext secret", async () => {
    await assertNothingLeftInTheClear(harness, join(resultsDir, 'zero-knowledge-collection-and-emergency.json'));
  });
});
