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
 * Starts the program, hands it to `story`, then saves `<slug>.png` and ends the program. When the
 * story throws, `<slug>.console.txt` and `<slug>.service.log` are saved too.
 */
export async function withApp(harness, slug, story) {
  const app = await App.launch(harness);
  let failed = false;
  try {
    await story(app);
  } catch (error) {
    failed = true;
    throw error;
  } finally {
    await app.saveState(resultsDir, slug, { withConsole: failed }).catch(() => {});
    if (failed && existsSync(harness.serviceLog))
      copyFileSync(harness.serviceLog, join(resultsDir, `${slug}.service.log`));
    await app.quit().catch(() => {});
  }
}
