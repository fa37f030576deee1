// User stories of the desktop program, run on the real `orvelle` binary against the real
// reference vault service, then a zero-knowledge check over everything they left on disk and
// every request and answer that crossed the wire. The stories run in order on one harness; 4 to
// 6 share one account and its items; 8 opens a share link in an ordinary browser.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { Browser, miniBrowser } from '../lib/browser.js';
import {
  activeWindowTitle,
  mapState,
  pressKey,
  startAgain,
  storedSessionCount,
  typeText,
  waitForClipboard,
  waitForMapState,
} from '../lib/desktop.js';
import {
  addItem,
  lock,
  openItem,
  openScreen,
  signIn,
  signInToHome,
  vaultRows,
  waitForCounter,
} from '../lib/flows.js';
import { missingPrerequisite } from '../lib/harness.js';
import { assertNothingLeftInTheClear } from '../lib/leaks.js';
import { waitUntil } from '../lib/processes.js';
import { resultsDir, storyHarness, withApp } from '../lib/scenario.js';
import { account, itemName, randomKey, secret } from '../lib/secrets.js';
import { currentCodes } from '../lib/totp.js';

const QUICK = 'Orvelle Quick Search';
const UNREACHABLE = 'Could not reach Orvelle. Check your connection.';
const DEAD_LINK = 'This link has expired, was already viewed or was revoked.';

/** How often the service's mail outbox names an address (each mail names its recipient). */
function outboxMentions(harness, email) {
  return existsSync(harness.outboxPath) ? readFileSync(harness.outboxPath, 'utf8').split(email).length - 1 : 0;
}

const missing = missingPrerequisite();
if (missing) console.log(`SKIPPED end-to-end tests: ${missing}`);
const noBrowser = miniBrowser() ? null : 'WebKitGTK MiniBrowser is not installed';

/** Shows the quick-search window with Ctrl+Shift+K and waits until it has the keyboard focus. */
async function summonQuickSearch(harness) {
  // The key grab is taken once the windows exist; a press before that is lost, so retry.
  await waitUntil(
    async () => {
      if ((await mapState(harness, QUICK)) !== 'IsViewable') {
        await pressKey(harness, 'ctrl+shift+k');
        await waitForMapState(harness, QUICK, 'IsViewable', 3000).catch(() => {});
      }
      return (await activeWindowTitle(harness).catch(() => '')) === QUICK;
    },
    'Ctrl+Shift+K to show and focus the quick-search window',
    30000,
    500,
  );
}

/** The quick-search results (names, in order) once the box holds `query` and shows its answer. */
async function quickResults(app, query) {
  await app.useQuick();
  let names = [];
  await app.waitFor(`quick-search results for "${query}"`, async () => {
    const shown = await app.driver.executeScript(
      `return {
         query: document.querySelector('input')?.value,
         names: [...document.querySelectorAll('[role=listbox] [aria-selected]')]
           .map((row) => row.querySelector('.qs-row-name')?.innerText ?? row.innerText),
       };`,
    );
    names = shown.names;
    return shown.query === query && names.length > 0;
  });
  return names;
}

describe('Orvelle desktop, end to end', { skip: missing ?? false }, () => {
  const harness = storyHarness();
  let alex; // the account of stories 4 to 6
  const items = {}; // name → { value copied by quick search, its label }

  test('1. a verified account signs in to a greeting; lock returns to sign-in and forgets the session', async () => {
    const jane = await account(harness, 'jane.doe@example.test', 'Lantern-orchid-93-quietly');
    await withApp(harness, '1-sign-in-and-lock', async (app) => {
      await signInToHome(app, jane, 'Jane');
      await app.waitForText('Your vault is unlocked.');
      assert.equal(await storedSessionCount(harness), 1, 'the signed-in session is stored');
      await lock(app);
      assert.equal(await storedSessionCount(harness), 0, 'the stored session is gone after lock');
    });
  });

  test('2. an unverified account gets the verification panel, can resend, and nothing is stored', async () => {
    const pat = await account(harness, 'pat@example.test', 'Copper-willow-58-gently', { verified: false });
    await withApp(harness, '2-unverified-account', async (app) => {
      await signIn(app, pat);
      await app.waitForText(
        `Verify your email before using ${pat.email} in the desktop app — check your inbox for the link.`,
      );
      const mailsBefore = outboxMentions(harness, pat.email);
      await app.click('Resend verification email');
      await app.waitForText('Verification email sent.');
      assert.ok(outboxMentions(harness, pat.email) > mailsBefore, 'the service wrote a new verification mail');
      assert.doesNotMatch(await app.bodyText(), /Hi, /);
      assert.equal(await storedSessionCount(harness), 0, 'no session is stored for an unverified account');
    });
  });

  test('3. after a restart the unlock screen names the account, refuses a wrong password, opens with the right one', async () => {
    const sam = await account(harness, 'sam@example.test', 'Harbor-thistle-71-slowly');
    await withApp(harness, '3-sign-in-before-restart', async (app) => {
      await signInToHome(app, sam, 'Sam');
    });
    assert.equal(await storedSessionCount(harness), 1, 'the session outlives the program');
    await withApp(harness, '3-unlock-after-restart', async (app) => {
      await app.waitForText('Welcome back');
      await app.waitForText(`Enter your master password to unlock ${sam.email}.`);
      await app.type('Master password', secret('Harbor-thistle-71-quickly', 'wrong master password'));
      await app.click('Unlock');
      await app.waitForText('Incorrect email or master password.');
      await app.type('Master password', sam.password);
      await app.click('Unlock');
      await app.waitForText('Hi, Sam', 60000);
      await lock(app);
    });
  });

  test('4. a login with a TOTP secret, a one-time code, a card and a note appear in the list and the counters', async () => {
    alex = await account(harness, 'alex+vault@example.test', 'Meadow-granite-64-boldly');
    const totpSecret = secret('JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP', 'TOTP secret of the login');
    const tokenSecret = secret('KRSXG5CTMVRXEZLUKRSXG5CTMVRXEZLU', 'TOTP secret of the token');
    const login = {
      Name: itemName('Acme Mail'),
      Username: secret('alex.work@acme.example', 'username'),
      Password: secret('Tq7!vRm2#pLx9$Wd-e2e', 'login password'),
      Website: itemName('mail.acme.example', 'website'),
      'TOTP secret': totpSecret,
    };
    const card = {
      Name: itemName('Acme Visa'),
      'Cardholder name': secret('Alexandra Cardholder', 'cardholder name'),
      'Card number': secret('4111 1111 1111 4242', 'card number'),
    };
    const note = {
      Name: itemName('Acme recovery codes'),
      Notes: secret('bridge-ember-7741 kiln-sparrow-0923', 'note text'),
    };
    const token = { Name: itemName('Work VPN token'), 'TOTP secret': tokenSecret };
    items[login.Name] = { value: login.Password, label: 'Password', fields: login };
    items[card.Name] = { value: card['Card number'], label: 'Card number' };
    items[note.Name] = { value: note.Notes, label: 'Notes' };

    await withApp(harness, '4-items-in-list-and-home', async (app) => {
      await signInToHome(app, alex, 'Alex');
      await waitForCounter(app, 'Logins', 0);
      await waitForCounter(app, 'Cards', 0);

      await openScreen(app, 'Vault');
      await app.waitForText('Your vault is empty.');
      await addItem(app, 'Login', login);
      await addItem(app, 'Credit Card', card);
      await addItem(app, 'Secure Note', note);
      await addItem(app, 'TOTP', token);

      const rows = await vaultRows(app, [login.Name, card.Name, note.Name, token.Name]);
      const byName = Object.fromEntries(rows.map((row) => [row.name, row]));
      assert.equal(byName[login.Name].line, login.Username);
      assert.equal(byName[card.Name].line, '•••• 4242');
      assert.equal(byName[note.Name].line, '');
      assert.equal(byName[login.Name].ring, null, 'a login shows its icon, not a ring');
      // The one-time-code row: a countdown ring in seconds and the current code split in two.
      assert.match(byName[token.Name].ring ?? '', /^([1-9]|[12][0-9]|30)s$/);
      const codes = currentCodes(tokenSecret).map((c) => `${c.slice(0, 3)} ${c.slice(3)}`);
      await app.waitFor('the token row to show the current code', async () => {
        const now = (await vaultRows(app, [token.Name])).find((row) => row.name === token.Name);
        return codes.includes(now.line);
      });

      await openScreen(app, 'Home');
      await waitForCounter(app, 'Logins', 1);
      await waitForCounter(app, 'Cards', 1);
      await app.waitForText('Recently created');
      for (const name of [login.Name, card.Name, note.Name, token.Name]) await app.waitForText(name);
    });
  });

  test('5. a login is revealed, copied exactly, edited, then deleted from every live list', async () => {
    assert.ok(alex, 'story 4 created the account');
    const { fields: login, value: password } = items['Acme Mail'];
    const newUsername = secret('alex.personal@acme.example', 'edited username');
    await withApp(harness, '5-reveal-copy-edit-delete', async (app) => {
      await signInToHome(app, alex, 'Alex');
      await openScreen(app, 'Vault');
      await vaultRows(app, [login.Name]);
      await openItem(app, login.Name);
      await app.waitForText('Locked');
      assert.doesNotMatch(await app.bodyText(), new RegExp(password.replace(/[$!#]/g, '\\$&')));

      await app.click('Reveal');
      await app.waitForText('Unlocked');
      await app.waitForText(password); // after the reveal animation
      const codes = currentCodes(login['TOTP secret']).map((c) => `${c.slice(0, 3)} ${c.slice(3)}`);
      await app.waitFor('the current code of the login', async () => {
        const text = await app.bodyText();
        return codes.some((code) => text.includes(code));
      });

      await app.click('Copy Password');
      await app.waitForText('Password copied to clipboard.');
      await waitForClipboard(harness, password);

      await app.click('Edit');
      await app.waitForText('Edit item');
      await app.type('Username', newUsername);
      await app.click('Save changes');
      await app.waitForText('Item updated.');
      await app.waitForText(newUsername);

      await app.click('Delete');
      await app.waitForText('Item moved to archive.');
      const rows = await vaultRows(app, ['Acme Visa']);
      assert.ok(!rows.some((row) => row.name === login.Name), 'the deleted login left the vault list');

      await openScreen(app, 'Home');
      await app.waitForText('Recently created');
      await app.waitForText('Acme Visa');
      assert.doesNotMatch(await app.bodyText(), /Acme Mail/, 'the deleted login left the recent items');
      await waitForCounter(app, 'Logins', 0);

      // Nor does quick search find it any more.
      await summonQuickSearch(harness);
      await typeText(harness, 'acme mail');
      await app.useQuick();
      await app.waitForText('No matches.');
      await pressKey(harness, 'Escape');
      await waitForMapState(harness, QUICK, 'IsUnMapped');
    });
  });

  test('6. Ctrl+Shift+K, a few letters, Down and Enter copy the chosen item; a second press hides the box', async () => {
    assert.ok(alex, 'story 4 created the account');
    await withApp(harness, '6-quick-search', async (app) => {
      await signInToHome(app, alex, 'Alex');
      await app.waitForText('Acme Visa'); // the vault has loaded, so the index is fed

      await summonQuickSearch(harness);
      await typeText(harness, 'acme');
      const names = await quickResults(app, 'acme');
      await harness.captureScreen(join(resultsDir, '6-quick-search-results.screen.png'));
      assert.ok(names.length >= 2, `two results to choose from, got ${JSON.stringify(names)}`);
      const chosen = items[names[1]];
      assert.ok(chosen, `the second result "${names[1]}" is one of the items typed in story 4`);

      await pressKey(harness, 'Down');
      await pressKey(harness, 'Return');
      await waitForClipboard(harness, chosen.value);
      await app.useQuick();
      await app.waitForText(`${chosen.label} copied.`);
      await waitForMapState(harness, QUICK, 'IsUnMapped');

      await summonQuickSearch(harness);
      await pressKey(harness, 'ctrl+shift+k');
      await waitForMapState(harness, QUICK, 'IsUnMapped');
      await app.useMain();
      await lock(app);
    });
  });

  test('7. a second start with orvelle://vault shows the vault in the running program and exits 0', async () => {
    const kim = await account(harness, 'kim@example.test', 'Saffron-lattice-29-calmly');
    await withApp(harness, '7-deep-link-handover', async (app) => {
      await signInToHome(app, kim, 'Kim');
      assert.equal(await startAgain(harness, ['orvelle://vault']), 0);
      await app.useMain();
      await app.byText('Your vault is empty.'); // the vault list's own empty state
      await lock(app);
    });
  });

  test(
    '8. a link made with a PIN opens once in an ordinary browser with that PIN; a second open finds it dead',
    { skip: noBrowser ?? false },
    async () => {
      const robin = await account(harness, 'robin@example.test', 'Velvet-harbor-52-warmly');
      const login = {
        Name: itemName('Harbour bank', 'shared item name'),
        Username: secret('robin.h@bank.example', 'username of the shared login'),
        Password: secret('Ny4#kd!Qp7$Rw-shared', 'password of the shared login'),
      };
      const pin = secret('7305 fern', 'share PIN', { sent: true }); // the service keeps the PIN rule
      let link;
      await withApp(harness, '8-share-link', async (app) => {
        await signInToHome(app, robin, 'Robin');
        await openScreen(app, 'Vault');
        await addItem(app, 'Login', login);
        await openScreen(app, 'Shared links');
        await app.waitForText("You haven't created any share links yet.");
        await app.type('PIN (optional)', pin);
        const oneView = "//label[normalize-space() = 'Expire after one view']//input";
        await (await app.element(oneView, 'the one-view box')).click();
        await app.click('Create share link');
        await app.waitForText('Share link created.');
        link = await (await app.element("//*[@class = 'sharing-latest__link']", 'the new link')).getText();
        const row = await app.element(`//table//tr[td[normalize-space() = '${login.Name}']]`, 'its row');
        const cells = await Promise.all((await row.findElements(By.css('td'))).map((cell) => cell.getText()));
        assert.deepEqual(cells.slice(3, 5), ['Yes', 'Yes'], 'the row says PIN and one-time');
        await app.click('Copy');
        await app.waitForText('Link copied to clipboard.');
        await waitForClipboard(harness, link);
      });
      assert.match(link, new RegExp(`^${harness.origin}/share/[0-9a-f-]+#key=[A-Za-z0-9%]+$`));
      randomKey(decodeURIComponent(link.split('#key=')[1]), 'share key');

      const browser = await Browser.launch(harness);
      try {
        const { driver } = browser;
        await driver.get(link);
        await browser.waitForText('This link works once.');
        await driver.findElement(By.css('#pin')).sendKeys(pin);
        await driver.findElement(By.css('#show')).click();
        await browser.waitForText(login.Name);
        await browser.waitForText(login.Username);
        await driver.findElement(By.css('button[aria-label="Show Password"]')).click();
        await browser.waitForText(login.Password);

        await driver.get(link);
        await browser.waitForText(DEAD_LINK);
      } finally {
        await browser.quit();
      }
    },
  );

  test('9. with the service stopped, actions say it cannot be reached and lock still signs out', async () => {
    const morgan = await account(harness, 'morgan@example.test', 'Thimble-cascade-45-firmly');
    await withApp(harness, '9-service-unreachable', async (app) => {
      await signInToHome(app, morgan, 'Morgan');
      await harness.stopService();

      await openScreen(app, 'Vault');
      await app.waitForText(UNREACHABLE);
      await app.click('Add item');
      await app.field('Search item types');
      await app.click('Secure Note', { within: "//*[@role = 'dialog']" });
      await app.type('Name', itemName('Offline note'));
      await app.type('Notes', secret('written-while-offline-5521', 'offline note text'));
      await app.click('Save item');
      await app.waitForText(UNREACHABLE);

      // Escape closes the dialog (the form keeps the keyboard focus while it is open).
      await app.waitFor('Escape to close the add dialog', async () => {
        const open = await app.driver.findElements(By.xpath("//*[@role = 'dialog']"));
        if (!open.length) return true;
        await (await app.field('Notes')).sendKeys(Key.ESCAPE);
        return false;
      });
      await lock(app);
      assert.equal(await storedSessionCount(harness), 0, 'lock cleared the stored session');
    });
  });

  test("the service's files and log, the captured requests and the program's files hold no plaintext secret", async () => {
    await assertNothingLeftInTheClear(harness, join(resultsDir, 'zero-knowledge.json'));
  });
});
