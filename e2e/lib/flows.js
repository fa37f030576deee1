// Steps that several stories share, done the way a user does them and read back from the screen.
import { By } from 'selenium-webdriver';

const DIALOG = "//*[@role = 'dialog']";

export async function signIn(app, { email, password }) {
  // A session left stored by an earlier run opens on the unlock screen: switch account first.
  if ((await app.bodyText()).includes('Welcome back')) {
    const link = await app.element(
      "//button[contains(normalize-space(), '? Log in as someone else')]",
      'the switch-account link',
    );
    await link.click();
  }
  await app.waitForText('Sign in to Orvelle');
  await app.type('Email', email);
  await app.type('Master password', password);
  await app.click('Log in');
}

/** Signs in and waits for the home screen's greeting. */
export async function signInToHome(app, user, greeting) {
  await signIn(app, user);
  await app.waitForText(`Hi, ${greeting}`, 60000);
}

export async function lock(app) {
  await app.useMain();
  await app.click('Lock vault');
  await app.waitForText('Sign in to Orvelle');
}

/** Opens a screen from the sidebar ("Home", "Vault", …). */
export async function openScreen(app, name) {
  await app.useMain();
  await app.click(name, { within: "//nav[@aria-label = 'Main']" });
}

/** The vault list after it has loaded, once the rows named in `expectNames` are all shown. */
export async function vaultRows(app, expectNames = []) {
  let rows = [];
  await app.waitFor(`the vault list to show ${expectNames.join(', ') || 'its rows'}`, async () => {
    rows = await app.driver.executeScript(`
      return [...document.querySelectorAll('.vault-row')].map((row) => ({
        name: row.querySelector('.vault-row__name')?.innerText.trim() ?? '',
        line: row.querySelector('.vault-row__sub')?.innerText.trim() ?? '',
        ring: row.querySelector('.vault-ring')?.innerText.trim() ?? null,
      }));`);
    const names = rows.map((row) => row.name);
    return !(await app.bodyText()).includes('Loading vault…') && expectNames.every((n) => names.includes(n));
  });
  return rows;
}

/** Waits until the home counter `label` ("Logins", "Cards", …) shows `value`. */
export async function waitForCounter(app, label, value) {
  let shown = '';
  try {
    await app.waitFor(`the "${label}" counter to show ${value}`, async () => {
      const [figure] = await app.driver.findElements(
        By.xpath(`//*[normalize-space(text()) = '${label}']/following-sibling::*[1]`),
      );
      shown = figure ? await figure.getText() : '(no counter)';
      return shown === String(value);
    });
  } catch (error) {
    error.message += ` (it shows ${shown})`;
    throw error;
  }
}

/**
 * In an open add-item dialog (of the vault or of a collection): picks the type, fills the
 * labelled fields in order and presses "Save item".
 */
export async function fillItemForm(app, typeLabel, fields) {
  await app.field('Search item types');
  // Choosing a type shows its form; a click that lands while the dialog is still settling is
  // repeated, as a user would click again.
  await app.waitFor(`the ${typeLabel} form`, async () => {
    if ((await app.driver.findElements(By.xpath(`${DIALOG}//label[normalize-space() = 'Name']`))).length)
      return true;
    await app.click(typeLabel, { within: DIALOG });
    return false;
  });
  for (const [label, value] of Object.entries(fields)) await app.type(label, value);
  await app.click('Save item');
}

/**
 * Adds an item through the vault's add dialog (`fillItemForm`); waits for the toast and the list
 * reloaded with the new row.
 */
export async function addItem(app, typeLabel, fields) {
  await app.useMain();
  await app.waitFor('the previous dialog to close', async () =>
    (await app.driver.findElements(By.xpath(DIALOG))).length === 0,
  );
  await app.click('Add item');
  await fillItemForm(app, typeLabel, fields);
  await app.waitForText('Item added to your vault.');
  await vaultRows(app, [fields.Name]);
}

/** Opens an item's detail from the vault list by its name. */
export async function openItem(app, name) {
  const row = await app.element(
    `//*[contains(concat(' ', @class, ' '), ' vault-row ')][.//*[normalize-space() = '${name}']]`,
    `the row "${name}"`,
  );
  await row.click();
  await app.waitForText('Reveal');
}

/** On the Team screen: creates an organization, invites `email` and returns the invite link. */
export async function createOrganizationAndInvite(app, orgName, email) {
  await openScreen(app, 'Team');
  await app.type('Organization name', orgName);
  await app.click('Create organization');
  await app.waitForText('Organization created.');
  await app.type('Email address', email);
  await app.click('Invite');
  await app.waitForText('Invitation sent.');
  return (await app.element("//*[@aria-label = 'Invite link']", 'the invite link')).getText();
}
