// The page that opens share links, in an ordinary browser (WebKitGTK's MiniBrowser) against the
// reference service: a link made the way the program makes it opens with its PIN and key, once;
// an incomplete link, a wrong key and a used-up link say so. Needs no desktop program.
import assert from 'node:assert/strict';
import { pbkdf2Sync, webcrypto } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { Browser, miniBrowser } from '../lib/browser.js';
import { binaries, Harness } from '../lib/harness.js';
import { sealText } from '../lib/keys.js';
import { serviceCall, serviceLogin } from '../lib/service.js';
import { findPlaintext } from '../lib/zeroKnowledge.js';

const DEAD = 'This link has expired, was already viewed or was revoked.';
const INCOMPLETE = 'This link is incomplete — the part after # is missing.';
const WRONG_KEY = "This link's key doesn't open the item. Check that you copied the whole link.";
const PASSWORD = 'S3cret pass/word+';

function missing() {
  if (!existsSync(binaries().service)) return `the reference vault service is not built (${binaries().service})`;
  if (!miniBrowser()) return 'WebKitGTK MiniBrowser is not installed';
  return null;
}
const skip = missing();
if (skip) console.log(`SKIPPED share viewer tests: ${skip}`);

// Every share key and PIN made here, for the zero-knowledge check at the end.
const typed = [
  [PASSWORD, 'shared password'],
  ['Bank <b>portal</b>', 'shared item name'],
];

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

/** A share key whose base64 text holds "+" and "/", the characters a link must encode. */
function awkwardKey() {
  for (;;) {
    const key = b64(webcrypto.getRandomValues(new Uint8Array(32)));
    if (key.includes('+') && key.includes('/')) return key;
  }
}

/** Seals `{type, data}` under a fresh share key, as the program does, and registers the link. */
async function share(harness, token, itemId, payload, rules) {
  const keyText = awkwardKey();
  const sealed = await sealText(JSON.stringify(payload), keyText);
  const answer = await serviceCall(harness, 'POST', `/vault/items/${itemId}/share`, {
    token,
    body: { ...sealed, ...rules },
  });
  const uuid = answer.data.uuid;
  const keyBytes = Buffer.from(keyText, 'base64');
  typed.push(
    [keyText, 'share key'],
    [encodeURIComponent(keyText), 'share key, percent-encoded'],
    [keyBytes.toString('base64url'), 'share key, base64url'],
    [keyBytes, 'share key, bytes'],
  );
  if (rules.pin) typed.push([rules.pin, 'share PIN']);
  return { uuid, keyText, url: `${harness.origin}/share/${uuid}#key=${encodeURIComponent(keyText)}` };
}

describe('share link viewer page in a browser', { skip: skip ?? false }, () => {
  const harness = new Harness();
  let browser;
  let token;
  let itemId;
  const payload = {
    type: 'login',
    data: { name: 'Bank <b>portal</b>', username: 'jane', password: PASSWORD, domain: 'bank.example' },
  };

  before(async () => {
    await harness.start();
    const { salt, kdf_iterations: iterations } = await harness.createAccount('viewer@example.com', 'master password 1');
    const bits = pbkdf2Sync('master password 1', salt, iterations, 64, 'sha256');
    token = await serviceLogin(harness, { email: 'viewer@example.com', authKey: b64(bits.subarray(32)) });
    itemId = (await serviceCall(harness, 'POST', '/vault/items', { token, body: { type: 'login', ciphertext: b64(Buffer.alloc(40, 1)), iv: b64(Buffer.alloc(12, 2)) } })).data.id;
    browser = await Browser.launch(harness);
  });
  after(async () => {
    await browser?.quit();
    await harness.stop();
    if (!process.env.ORVELLE_E2E_KEEP) harness.removeFiles();
  });

  test('a one-time link with a PIN opens once, after a wrong PIN, and shows its fields as text', async () => {
    const link = await share(harness, token, itemId, payload, { one_time: true, pin: 'orchid-2468' });
    const { driver } = browser;
    await driver.get(link.url);
    await browser.waitForText('This link works once.');
    // The page did not use up the view by loading: the service still has the link.
    assert.equal((await serviceCall(harness, 'GET', `/share/${link.uuid}`)).one_time, true);

    await driver.findElement(By.css('#pin')).sendKeys('orchid-1111');
    await driver.findElement(By.css('#show')).click();
    await browser.waitForText('Wrong PIN. 4 tries left.');

    const pin = driver.findElement(By.css('#pin'));
    await pin.clear();
    await pin.sendKeys('orchid-2468');
    await driver.findElement(By.css('#show')).click();
    await browser.waitForText('Bank <b>portal</b>');
    const text = await browser.text();
    assert.ok(text.includes('jane'));
    assert.ok(!text.includes(PASSWORD), 'the password stays hidden until "Show"');
    await driver.findElement(By.css('button[aria-label="Show Password"]')).click();
    await browser.waitForText(PASSWORD);
    // Item text went in as text: no element was made from it.
    assert.equal((await driver.findElements(By.css('#fields b, h1 b'))).length, 0);

    await driver.get(link.url);
    await browser.waitForText(DEAD);
  });

  test('an incomplete link and a wrong key say so without using up the link', async () => {
    const link = await share(harness, token, itemId, payload, { one_time: false });
    const { driver } = browser;
    await driver.get(`${harness.origin}/share/${link.uuid}`);
    await browser.waitForText(INCOMPLETE);
    await driver.get(`${harness.origin}/share/${link.uuid}#key=${encodeURIComponent(link.keyText.slice(0, 20))}`);
    await browser.waitForText(WRONG_KEY);

    const other = awkwardKey();
    await driver.get(`${harness.origin}/share/${link.uuid}#key=${encodeURIComponent(other)}`);
    await browser.waitForText('Show item');
    await driver.findElement(By.css('#show')).click();
    await browser.waitForText(WRONG_KEY);

    await driver.get(link.url);
    await browser.waitForText('Show item');
    await driver.findElement(By.css('#show')).click();
    await browser.waitForText('bank.example');
  });

  test("the service's files and log hold no share key, PIN or item text; no request holds a key", async () => {
    await browser.quit();
    browser = null;
    await harness.stopService();
    // The service's own folder (database, journal, outbox) and its log.
    assert.deepEqual(findPlaintext(harness.serviceDir, typed), []);
    const log = readFileSync(harness.serviceLog, 'utf8');
    for (const [text, what] of typed) assert.ok(!log.includes(text), `the service log holds the ${what}`);
    // On the wire only the PIN goes to the service (the browser keeps the part after #).
    const pins = typed.filter(([, what]) => what === 'share PIN');
    assert.deepEqual(findPlaintext(harness.requestLog, typed, (file, what) => what === 'share PIN'), []);
    assert.equal(findPlaintext(harness.requestLog, pins).length, pins.length, 'the requests were captured');
  });
});
