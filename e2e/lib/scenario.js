// Runs one user story against a fresh start of the program and keeps its evidence: a picture of
// the last state always, and on failure the page console and the service log as well.
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { App } from './app.js';

export const resultsDir = resolve(
  process.env.ORVELLE_E2E_RESULTS ?? join(dirname(fileURLToPath(import.meta.url)), '../results'),
);

export function freshResultsDir() {
  rmSync(resultsDir, { recursive: true, force: true });
  mkdirSync(resultsDir, { recursive: true });
}

/**
 * Starts the program, hands it to `story`, then saves `<slug>.png` (the main window) and
 * `<slug>.screen.png` (the whole display, quick-search box included) and ends the program. When
 * the story throws, `<slug>.console.txt`, `<slug>.service.log` and `<slug>.app.log` (WebKitWebDriver
 * and the program's own output) are saved too. `launchOptions` go to `App.launch`.
 */
export async function withApp(harness, slug, story, launchOptions = {}) {
  let app;
  try {
    app = await App.launch(harness, launchOptions);
  } catch (error) {
    if (existsSync(harness.serviceLog)) copyFileSync(harness.serviceLog, join(resultsDir, `${slug}.service.log`));
    if (existsSync(harness.appLog)) copyFileSync(harness.appLog, join(resultsDir, `${slug}.app.log`));
    throw error;
  }
  let failed = false;
  try {
    await story(app);
  } catch (error) {
    failed = true;
    throw error;
  } finally {
    await app.saveState(resultsDir, slug, { withConsole: failed }).catch(() => {});
    await harness.captureScreen(join(resultsDir, `${slug}.screen.png`)).catch(() => {});
    if (failed && existsSync(harness.serviceLog))
      copyFileSync(harness.serviceLog, join(resultsDir, `${slug}.service.log`));
    if (failed && existsSync(harness.appLog)) copyFileSync(harness.appLog, join(resultsDir, `${slug}.app.log`));
    await app.quit().catch(() => {});
  }
}
