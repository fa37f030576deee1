// The zero-knowledge check that ends a run of stories: every secret they typed or made, looked for
// in everything the run left behind (the service's database, log and mail outbox, the captured
// requests and answers, the program's files in the temporary home).
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { relative } from 'node:path';

import { accounts, keptOnDevice, sentToService, typedNames, typedSecrets } from './secrets.js';
import { findPlaintext } from './zeroKnowledge.js';

const serviceRecords = /^service\/vault\.sqlite3(-wal|-shm|-journal)?$/;
const localStorage = /^home\/\.local\/share\/com\.orvelle\.desktop\/localstorage\//;

/**
 * Stops the harness (so everything is flushed), writes what was found to `resultsFile` and fails
 * on any secret in the clear. Names and websites of items travel in the clear to the service's
 * records, and the device keeps the names of shared items and organizations in its own lists;
 * the authentication key and a link's PIN go to the service, which keeps neither.
 */
export async function assertNothingLeftInTheClear(harness, resultsFile) {
  await harness.stop();
  const requests = relative(harness.root, harness.requestLog);
  const hits = findPlaintext(harness.root, new Map([...typedSecrets, ...typedNames]), (file, what, needle) => {
    if (typedNames.has(needle))
      return serviceRecords.test(file) || file === requests || (localStorage.test(file) && keptOnDevice.has(needle));
    return file === requests && sentToService.has(needle);
  });
  writeFileSync(resultsFile, JSON.stringify({ searched: harness.root, hits }, null, 2));
  assert.deepEqual(
    hits.map((hit) => `${hit.what} in ${hit.file}`),
    [],
    'plaintext secrets left behind',
  );

  // The search itself works: the addresses the service keeps in the clear are found in its file,
  // and what the program sends by design is found in the captured requests.
  const emails = new Map(accounts.map((email) => [email, 'account e-mail']));
  const found = new Set(findPlaintext(harness.root, emails).map((hit) => hit.text));
  assert.deepEqual(accounts.filter((email) => !found.has(email)), [], 'e-mail addresses in the service file');
  const sent = new Map([...sentToService].map((text) => [text, typedSecrets.get(text)]));
  const seen = new Set(findPlaintext(harness.requestLog, sent).map((hit) => hit.text));
  assert.deepEqual(
    [...sent].filter(([text]) => !seen.has(text)).map(([, what]) => what),
    [],
    'secrets sent by design, in the captured requests',
  );
}
