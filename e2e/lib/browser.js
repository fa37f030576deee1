// An ordinary browser for pages a user opens outside the program (share links): WebKitGTK's
// MiniBrowser, driven by the same WebKitWebDriver as the program.
import { existsSync } from 'node:fs';

import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

import { processTree, stopPid, waitUntil, withinTime } from './processes.js';

const { By, Capabilities, WebDriver } = webdriver;

const candidates = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
];

/** The MiniBrowser binary, or null when it is not installed. */
export function miniBrowser() {
  return process.env.ORVELLE_E2E_BROWSER ?? candidates.find((path) => existsSync(path)) ?? null;
}

// Far longer than a start takes on a busy machine; a session that is not made by then never is.
const STARTED_WITHIN_MS = 90000;
const UNANSWERED_START = 'WebKitWebDriver to start MiniBrowser';

export class Browser {
  /**
   * Starts MiniBrowser through WebKitWebDriver. A new session, like the program's, has been seen
   * to go unanswered for ever; such a start is ended and made once more instead of holding the
   * test file until its time runs out.
   */
  static async launch(harness) {
    try {
      return await Browser.launchOnce(harness);
    } catch (error) {
      if (!(error instanceof Error && error.message.includes(UNANSWERED_START))) throw error;
      process.stderr.write(`${error.message}; starting the browser again\n`);
      return Browser.launchOnce(harness);
    }
  }

  static async launchOnce(harness) {
    const before = new Set(processTree(harness.webDriver.pid));
    const started = () => processTree(harness.webDriver.pid).find((pid) => !before.has(pid)) ?? null;
    const session = WebDriver.createSession(
      new http.Executor(new http.HttpClient(harness.webDriverUrl)),
      new Capabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
      }),
    );
    let browser;
    try {
      browser = new Browser(await withinTime(session, STARTED_WITHIN_MS, UNANSWERED_START));
      browser.pid = started();
      await withinTime(
        browser.driver.manage().setTimeouts({ implicit: 0, pageLoad: 20000, script: 20000 }),
        STARTED_WITHIN_MS,
        UNANSWERED_START,
      );
    } catch (error) {
      const pid = browser?.pid ?? started();
      if (pid) await stopPid(pid).catch(() => {});
      throw error;
    }
    return browser;
  }

  constructor(driver) {
    this.driver = driver;
  }

  /** The visible text of the page. */
  text() {
    return this.driver.findElement(By.css('body')).getText();
  }

  /** Waits until the page's text holds `expected`; fails with what the page showed instead. */
  async waitForText(expected, timeoutMs = 20000) {
    let shown = '';
    await waitUntil(
      async () => {
        shown = await this.text().catch(() => '');
        return shown.includes(expected);
      },
      `the page to say "${expected}"`,
      timeoutMs,
    ).catch((error) => {
      throw new Error(`${error.message}; it showed:\n${shown}`);
    });
  }

  async quit() {
    await this.driver.quit().catch(() => {});
    if (this.pid) await stopPid(this.pid).catch(() => {});
  }
}
