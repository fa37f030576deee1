// An ordinary browser for pages a user opens outside the program (share links): WebKitGTK's
// MiniBrowser, driven by the same WebKitWebDriver as the program.
import { existsSync } from 'node:fs';

import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

import { processTree, stopPid, waitUntil } from './processes.js';

const { By, Capabilities, WebDriver } = webdriver;

const candidates = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
];

/** The MiniBrowser binary, or null when it is not installed. */
export function miniBrowser() {
  return process.env.ORVELLE_E2E_BROWSER ?? candidates.find((path) => existsSync(path)) ?? null;
}

export class Browser {
  static async launch(harness) {
    const before = new Set(processTree(harness.webDriver.pid));
    const driver = await WebDriver.createSession(
      new http.Executor(new http.HttpClient(harness.webDriverUrl)),
      new Capabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
      }),
    );
    const browser = new Browser(driver);
    browser.pid = processTree(harness.webDriver.pid).find((pid) => !before.has(pid)) ?? null;
    await driver.manage().setTimeouts({ implicit: 0, pageLoad: 20000, script: 20000 });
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
