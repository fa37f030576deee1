// Runs one user story against a fresh start of the program and keeps its evidence: a picture of
// the last state always, and on failure the page console and the service log as well.
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { App } from './app.js';
import { Harness } from './harness.js';

export const resultsDir = resolve(
  process.env.ORVELLE_E2E_RESULTS ?? join(dirname(fileURLToPath(import.meta.url)), '../results'),
);

export function freshResultsDir() {
  rmSync(resultsDir, { recursive: true, force: true });
  mkdirSync(resultsDir, { recursive: true });
}

/**
 * One harness for the stories of a test file (call it inside `describe`): started before the
 * first story, stopped after the last, its files removed unless ORVELLE_E2E_KEEP is set.
 * `start` replaces the usual start when the order of the parts matters; other options go to
 * `Harness`. The results folder is emptied once per run, by `npm test`, not by a file: files run
 * in name order and each adds its own evidence.
 */
export function storyHarness({ start, ...options } = {}) {
  const harness = new Harness(options);
  before(async () => {
    mkdirSync(resultsDir, { recursive: true });
    await (start ? start(harness) : harness.start());
  });
  after(async () => {
    await harness.stop();
    if (!process.env.ORVELLE_E2E_KEEP) harness.removeFiles();
    else console.log(`kept the run's files in ${harness.root}`);
  });
  return harness;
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
    if (failed) await app.saveConsole(resultsDir, slug).catch(() => {});
    await harness.captureScreen(join(resultsDir, `${slug}.screen.png`)).catch(() => {});
    if (failed && existsSync(harness.serviceLog))
      copyFileSync(harness.serviceLog, join(resultsDir, `${slug}.service.log`));
    if (failed && existsSync(harness.appLog)) copyFileSync(harness.appLog, join(resultsDir, `${slug}.app.log`));
    await app.quit().catch(() => {});
  }
}
