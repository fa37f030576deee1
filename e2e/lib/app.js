// One run of the real program: a WebDriver session for which WebKitWebDriver starts
// `orvelle --automation`, and the user's actions on its two windows, checked by what they show.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

import { processTree, stopPid, waitUntil, withinTime } from './processes.js';

const { By, Capabilities, WebDriver } = webdriver;

// Longer than the waits inside a start add up to, so that those report what did not show.
const STARTED_WITHIN_MS = 150000;
const UNANSWERED_START = 'the started program to answer WebDriver';
const isUnansweredStart = (error) => error instanceof Error && error.message.includes(UNANSWERED_START);

const MAIN_TITLE = 'Orvelle';
const QUICK_TITLE = 'Orvelle Quick Search';

/** An XPath string literal for any text (texts with both quote kinds use concat()). */
function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

// Collects what the pages write to the console, so a failure can save it. WebKitWebDriver has
// no log endpoint; the hook is put in by the tests and kept across in-page navigation.
const CONSOLE_HOOK = `
  if (!window.__e2eConsole) {
    window.__e2eConsole = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        window.__e2eConsole.push(new Date().toISOString() + ' ' + level + ': ' +
          args.map((a) => { try { return typeof a === 'string' ? a : JSON.stringify(a); }
                            catch { return String(a); } }).join(' '));
        original(...args);
      };
    }
    window.addEventListener('error', (e) => window.__e2eConsole.push('uncaught: ' + e.message));
    window.addEventListener('unhandledrejection', (e) =>
      window.__e2eConsole.push('unhandled rejection: ' + (e.reason && e.reason.message || e.reason)));
  }`;

export class App {
  /**
   * Starts the program through WebKitWebDriver and waits until the main page has rendered.
   * `args` are passed after `--automation` (an `orvelle:` link to start with, say).
   *
   * A WebDriver command sent while a window's page is just starting to load has been seen to go
   * unanswered for ever (once in many starts), which held the whole test file until its own time
   * ran out. A start that does not answer within STARTED_WITHIN_MS is ended and made once more.
   */
  static async launch(harness, { args = [] } = {}) {
    try {
      return await App.launchOnce(harness, args);
    } catch (error) {
      if (!isUnansweredStart(error)) throw error;
      process.stderr.write(`${error.message}; starting the program again\n`);
      return App.launchOnce(harness, args);
    }
  }

  static async launchOnce(harness, args) {
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: harness.binaries.app, args: ['--automation', ...args] },
    });
    const before = new Set(processTree(harness.webDriver.pid));
    const driver = await withinTime(
      WebDriver.createSession(new http.Executor(new http.HttpClient(harness.webDriverUrl)), capabilities),
      120000,
      'WebKitWebDriver to start the program',
    );
    const app = new App(harness, driver);
    app.pid = processTree(harness.webDriver.pid).find((pid) => !before.has(pid)) ?? null;
    try {
      await withinTime(app.showFirstScreen(), STARTED_WITHIN_MS, UNANSWERED_START);
    } catch (error) {
      // Only one instance runs per session bus: the next start needs this one gone.
      if (isUnansweredStart(error)) await app.quit();
      throw error;
    }
    return app;
  }

  /** Finds both windows and waits for the main page's first screen. */
  async showFirstScreen() {
    await this.driver.manage().setTimeouts({ implicit: 0, pageLoad: 20000, script: 20000 });
    await this.findWindows();
    await this.hookConsole();
    await this.waitFor('the first screen', () =>
      this.bodyText().then((t) => /Sign in to Orvelle|Welcome back/.test(t)),
      60000,
    );
  }

  constructor(harness, driver) {
    this.harness = harness;
    this.driver = driver;
  }

  async findWindows() {
    // A window still loading its page can refuse to be switched to or named: ask again.
    await waitUntil(async () => {
      for (const handle of await this.driver.getAllWindowHandles()) {
        await this.driver.switchTo().window(handle);
        const title = await this.driver.getTitle();
        if (title === QUICK_TITLE) this.quickHandle = handle;
        else if (title === MAIN_TITLE) this.mainHandle = handle;
      }
      return this.mainHandle && this.quickHandle;
    }, 'the program to open its main and quick-search windows');
    await this.useMain();
  }

  async useMain() {
    await this.driver.switchTo().window(this.mainHandle);
  }

  async useQuick() {
    await this.driver.switchTo().window(this.quickHandle);
  }

  async hookConsole() {
    for (const handle of [this.quickHandle, this.mainHandle]) {
      await this.driver.switchTo().window(handle);
      await this.driver.executeScript(CONSOLE_HOOK);
    }
  }

  /** Polls a condition on the current window; `timeoutMs` bounds every wait. */
  waitFor(what, check, timeoutMs = 30000) {
    return waitUntil(check, what, timeoutMs, 150);
  }

  /** The text the current window renders (innerText leaves out what is not displayed). */
  async bodyText() {
    return this.driver.executeScript('return document.body.innerText');
  }

  /** Waits until the current window shows the text; returns the whole visible text. */
  async waitForText(text, timeoutMs = 30000) {
    let seen = '';
    try {
      await this.waitFor(
        `"${text}" on screen`,
        async () => {
          seen = await this.bodyText();
          return seen.includes(text);
        },
        timeoutMs,
      );
    } catch (error) {
      error.message += `\nThe window showed:\n${seen}`;
      throw error;
    }
    return seen;
  }

  async waitForNoText(text, timeoutMs = 30000) {
    await this.waitFor(`"${text}" to leave the screen`, async () => !(await this.bodyText()).includes(text), timeoutMs);
  }

  /** A visible element found by XPath, waited for. */
  async element(xpath, what, timeoutMs = 30000) {
    return this.waitFor(
      what,
      async () => {
        for (const candidate of await this.driver.findElements(By.xpath(xpath))) {
          if (await candidate.isDisplayed()) return candidate;
        }
        return null;
      },
      timeoutMs,
    );
  }

  /** The input or text area labelled `label` (by its <label> or its accessible name). */
  field(label) {
    const l = xpathLiteral(label);
    return this.element(
      `//*[self::input or self::textarea][@id = //label[normalize-space() = ${l}]/@for or @aria-label = ${l} or @placeholder = ${l}]`,
      `the field "${label}"`,
    );
  }

  /** Types into a labelled field and checks the field holds exactly the text afterwards. */
  async type(label, text) {
    await this.waitFor(`"${label}" to hold the typed text`, async () => {
      try {
        const input = await this.field(label);
        await input.clear();
        await input.sendKeys(text);
        return (await (await this.field(label)).getProperty('value')) === text;
      } catch (error) {
        if (error.name === 'StaleElementReferenceError') return false;
        throw error;
      }
    });
  }

  /** Chooses the option shown as `optionText` in the drop-down labelled `label`. */
  async choose(label, optionText) {
    const l = xpathLiteral(label);
    const select = await this.element(
      `//select[@id = //label[normalize-space() = ${l}]/@for or @aria-label = ${l}]`,
      `the drop-down "${label}"`,
    );
    const option = await select.findElement(By.xpath(`./option[normalize-space() = ${xpathLiteral(optionText)}]`));
    await option.click();
    await this.waitFor(`"${optionText}" to be chosen in "${label}"`, () => option.isSelected());
  }

  /** A button or link by its visible text, accessible name or tooltip. */
  control(name, { within = '' } = {}) {
    const l = xpathLiteral(name);
    return this.element(
      `${within}//*[self::button or self::a or @role = 'button' or @role = 'link'][normalize-space() = ${l} or @aria-label = ${l} or @title = ${l}]`,
      `the control "${name}"`,
    );
  }

  /** Clicks a control once it is enabled; finds it again when a re-render replaced it. */
  async click(name, options) {
    await this.waitFor(`"${name}" to be clicked`, async () => {
      const control = await this.control(name, options);
      try {
        if (!(await control.isEnabled())) return false;
        await control.click();
        return true;
      } catch (error) {
        // Replaced by a re-render, or covered for a moment (a toast): try again, as a user would.
        if (error.name === 'StaleElementReferenceError' || error.name === 'ElementClickInterceptedError')
          return false;
        throw error;
      }
    });
  }

  /** The element whose own text is exactly `text` (a list row's name, a heading, a label). */
  byText(text) {
    return this.element(`//*[normalize-space(text()) = ${xpathLiteral(text)}]`, `"${text}"`);
  }

  /** Runs a host command from the main page, as the pages do; resolves to its answer. */
  async invokeHost(command, args = {}) {
    await this.useMain();
    const answer = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.orvelle
         .postMessage({ op: 'invoke', command: arguments[0], args: arguments[1] })
         .then((value) => done({ value }), (error) => done({ error: error.message }));`,
      command,
      args,
    );
    if (answer.error !== undefined) throw new Error(`${command}: ${answer.error}`);
    return answer.value;
  }

  async consoleLines() {
    const lines = [];
    for (const [name, handle] of [
      ['main', this.mainHandle],
      ['quicksearch', this.quickHandle],
    ]) {
      try {
        await this.driver.switchTo().window(handle);
        const entries = await this.driver.executeScript('return window.__e2eConsole || []');
        lines.push(...entries.map((line) => `[${name}] ${line}`));
      } catch (error) {
        lines.push(`[${name}] console not readable: ${error.message}`);
      }
    }
    return lines;
  }

  /**
   * Saves the page console under `dir`. The picture of the screen is taken from the X server
   * (`Harness.captureScreen`), not through WebDriver: a window screenshot waits for the view's
   * next frame, and a view that paints on the CPU may have none to give while nothing on the page
   * changes, which held the session.
   */
  async saveConsole(dir, name) {
    const current = await this.driver.getWindowHandle().catch(() => null);
    writeFileSync(join(dir, `${name}.console.txt`), (await this.consoleLines()).join('\n') + '\n');
    if (current) await this.driver.switchTo().window(current).catch(() => {});
  }

  /** Ends the WebDriver session; the driver ends the program. */
  async quit() {
    const leftovers = this.pid ? processTree(this.pid).reverse() : [];
    let stuck = false;
    try {
      await withinTime(this.driver.quit(), 30000, 'the WebDriver session to end');
    } catch {
      stuck = true;
    } finally {
      for (const pid of leftovers) await stopPid(pid);
    }
    // A session that would not end leaves its server unusable for the next story.
    if (stuck) await this.harness.restartWebDriver();
  }
}
