// The desktop program measured as a user meets it, beside a floor window measured in the same
// run: cold start, sign-in to the first painted vault row (1,000 and 10,000 items), search
// keystrokes at 10,000 items, memory at the sign-in screen and unlocked, and memory growth over
// a stretch of use. Started by bench/app/run.sh, which builds the floor and names the binaries.
//
// Timing is taken inside the page: a MutationObserver sees the DOM change, then one
// requestAnimationFrame and a MessageChannel message run after the frame that shows it has been
// painted, and performance.now() is read there. Memory is the PSS of the program and every
// process below it (its WebKit web and network processes), from /proc/<pid>/smaps_rollup.
import { readFileSync, writeFileSync } from 'node:fs';
import { webcrypto } from 'node:crypto';

import { App } from '../../e2e/lib/app.js';
import { signIn } from '../../e2e/lib/flows.js';
import { Harness } from '../../e2e/lib/harness.js';
import { processTree, sleep, stopPid, waitUntil } from '../../e2e/lib/processes.js';
import webdriver from '../../e2e/node_modules/selenium-webdriver/index.js';
import http from '../../e2e/node_modules/selenium-webdriver/http/index.js';

const { Capabilities, WebDriver, By } = webdriver;
const subtle = webcrypto.subtle;

const floorBinary = process.env.BENCH_FLOOR;
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const useMinutes = Number(process.env.BENCH_USE_MINUTES ?? 2);
// The unlocked memory is read again after this many idle seconds: WebKit hands back part of the
// load's garbage only some seconds after it (see bench/README.md).
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 20);
// With BENCH_SMAPS_DIR set, every memory reading also saves /proc/<pid>/smaps of each process.
const smapsDir = process.env.BENCH_SMAPS_DIR;
// BENCH_LINES=keystroke,memory,… measures only those lines (start, signin, keystroke, memory,
// growth); unset or "all" measures every line. Starts and seeding a line does not need are skipped.
const LINES = ['start', 'signin', 'keystroke', 'memory', 'growth'];
const chosen = (process.env.BENCH_LINES ?? 'all').split(',').map((l) => l.trim()).filter(Boolean);
for (const line of chosen)
  if (line !== 'all' && !LINES.includes(line))
    throw new Error(`BENCH_LINES: unknown line "${line}" (known: all, ${LINES.join(', ')})`);
const want = (line) => chosen.includes('all') || chosen.includes(line);
const sizes = { small: 1000, large: 10000 };
const PASSWORD = 'correct horse battery staple';

// ---- the page side -------------------------------------------------------------------------

// Resolves after the frame that follows the call has been painted, with that time and the time
// the frame began.
const AFTER_PAINT = `
  window.__afterPaint = (then) => requestAnimationFrame(() => {
    const frame = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => then(performance.now(), frame);
    channel.port2.postMessage(0);
  });`;

// Sign-in probe: the click on "Log in", the time spent deriving keys, the first vault row painted.
const SIGN_IN_PROBE = `${AFTER_PAINT}
  const probe = (window.__signIn = { kdf: 0 });
  const derive = crypto.subtle.deriveBits.bind(crypto.subtle);
  crypto.subtle.deriveBits = async (...args) => {
    const started = performance.now();
    try { return await derive(...args); } finally { probe.kdf += performance.now() - started; }
  };
  document.addEventListener('click', (event) => {
    const button = event.target.closest && event.target.closest('button');
    if (button && button.textContent.trim() === 'Log in' && probe.click === undefined)
      probe.click = performance.now();
  }, true);
  const observer = new MutationObserver(() => {
    if (probe.click === undefined || !document.querySelector('.vault-row')) return;
    observer.disconnect();
    window.__afterPaint((t) => { probe.painted = t; });
  });
  observer.observe(document.body, { childList: true, subtree: true });
  // After the sign-in the vault list is the screen shown.
  history.pushState(null, '', '/vault');
  dispatchEvent(new PopStateEvent('popstate'));`;

// Keystroke probe: from the key's keydown to the painted change below `watched`, and where that
// time went: script until the DOM changed, style and layout (forced at once), waiting for the
// next frame, then the rest of that frame's rendering update until the message after it.
const keyProbe = (inputCss, watchedCss) => `${AFTER_PAINT}
  const probe = (window.__search = { times: [], phases: [], pending: null, unchanged: 0 });
  const input = document.querySelector(${JSON.stringify(inputCss)});
  input.addEventListener('keydown', () => { probe.pending = performance.now(); }, true);
  const list = document.querySelector(${JSON.stringify(watchedCss)});
  new MutationObserver(() => {
    const started = probe.pending;
    if (started === null) return;
    probe.pending = null;
    const changed = performance.now();
    // Style and layout now rather than in the frame, which keeps the rest of the rendering update.
    void document.body.offsetHeight;
    const laidOut = performance.now();
    window.__afterPaint((t, frame) => {
      probe.times.push(t - started);
      probe.phases.push({ script: changed - started, layout: laidOut - changed, wait: frame - laidOut, frame: t - frame });
    });
  }).observe(list, { childList: true, subtree: true, characterData: true });`;

// ---- processes -------------------------------------------------------------------------------

function pssKb(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** PSS of a process and everything below it, in MB. */
function treePssMb(pid) {
  return processTree(pid).reduce((sum, p) => sum + pssKb(p), 0) / 1024;
}

/** The same, per process name ("orvelle", "WebKitWebProces", …), for the breakdown lines. */
function pssByName(pid) {
  const byName = {};
  for (const p of processTree(pid)) {
    let name = '?';
    try {
      name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    byName[name] = (byName[name] ?? 0) + pssKb(p) / 1024;
  }
  return byName;
}

/** Saves the memory maps of the tree's processes as <dir>/<tag>-<name>-<pid>.smaps. */
function saveSmaps(pid, tag) {
  if (!smapsDir) return;
  for (const p of processTree(pid)) {
    try {
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      writeFileSync(`${smapsDir}/${tag}-${name}-${p}.smaps`, readFileSync(`/proc/${p}/smaps`));
    } catch {
      // the process ended meanwhile
    }
  }
}

/** Waits until the tree's PSS stops moving (three readings 500 ms apart within 1 %). */
async function settledPss(pid) {
  const readings = [];
  for (let i = 0; i < 20; i++) {
    readings.push(treePssMb(pid));
    const last = readings.slice(-3);
    if (last.length === 3 && Math.max(...last) - Math.min(...last) < 0.01 * Math.max(...last))
      return last[2];
    await sleep(500);
  }
  return readings.at(-1);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// ---- seeding ---------------------------------------------------------------------------------

const SITES = [
  'Northwind', 'Fabrikam', 'Contoso', 'Tailspin', 'Litware', 'Proseware', 'Adatum', 'Fourth Coffee',
  'Wingtip', 'Woodgrove', 'Alpine Ski', 'Blue Yonder', 'City Power', 'Coho Winery', 'Humongous',
  'Lucerne', 'Margie Travel', 'Trey Research', 'Wide World', 'Graphic Design',
];

function payload(i) {
  const site = SITES[i % SITES.length];
  const host = `${site.toLowerCase().replace(/\s+/g, '')}.example`;
  switch (i % 10) {
    case 7:
      return ['note', { name: `${site} notes ${i}`, notes: `Recovery codes for ${host}: ${i * 7919}` }];
    case 8:
      return [
        'card',
        { name: `${site} card ${i}`, cardholderName: `Holder ${i}`, cardNumber: `4111 1111 1111 ${String(i % 10000).padStart(4, '0')}`, expiry: '09/29', cvv: '123' },
      ];
    default:
      return [
        'login',
        { name: `${site} ${i}`, username: `user${i}@${host}`, password: `pw-${i}-Xy!q${i % 97}`, domain: host },
      ];
  }
}

async function api(origin, method, path, body, token) {
  const answer = await fetch(`${origin}/api${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${await answer.text()}`);
  return answer.status === 204 ? null : answer.json();
}

/** An account holding `count` items sealed as the program seals them. */
async function seededAccount(harness, origin, email, count) {
  const { salt, kdf_iterations: iterations } = await harness.createAccount(email, PASSWORD);
  const material = await subtle.importKey('raw', new TextEncoder().encode(PASSWORD), 'PBKDF2', false, ['deriveBits']);
  const bits = new Uint8Array(
    await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: new TextEncoder().encode(salt), iterations }, material, 512),
  );
  const key = await subtle.importKey('raw', bits.slice(0, 32), 'AES-GCM', false, ['encrypt']);
  const b64 = (bytes) => Buffer.from(bytes).toString('base64');
  const { token } = await api(origin, 'POST', '/auth/login', { email, auth_key_hash: b64(bits.slice(32)) });
  let next = 0;
  const worker = async () => {
    while (next < count) {
      const [type, data] = payload(next++);
      const iv = webcrypto.getRandomValues(new Uint8Array(12));
      const sealed = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(JSON.stringify(data))));
      await api(origin, 'POST', '/vault/items', { type, ciphertext: b64(sealed), iv: b64(iv) }, token);
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
  await api(origin, 'POST', '/auth/logout', {}, token).catch(() => {});
  return { email, password: PASSWORD };
}

// ---- one start -------------------------------------------------------------------------------

/**
 * Starts a binary through WebKitWebDriver and returns the session, its pid and the time from
 * the session request to the painted first screen (`ready` is the page condition for it).
 */
async function coldStart(harness, binary, ready) {
  const before = new Set(processTree(harness.webDriver.pid));
  const started = performance.now();
  const driver = await WebDriver.createSession(
    new http.Executor(new http.HttpClient(harness.webDriverUrl)),
    new Capabilities({ 'webkitgtk:browserOptions': { binary, args: ['--automation'] } }),
  );
  await waitUntil(() => driver.executeScript(`return !!document.body && (${ready})`), 'the first screen', 60000, 5);
  // The page's own clock starts with its navigation: `pageMs` is the part of the start spent in
  // the page, the rest is starting the program and its web process.
  const pageMs = await driver.executeAsyncScript(`const done = arguments[0]; ${AFTER_PAINT}; window.__afterPaint(done);`);
  const ms = performance.now() - started;
  const pid = processTree(harness.webDriver.pid).find((p) => !before.has(p)) ?? null;
  return { driver, pid, ms, pageMs };
}

async function endSession(driver, pid) {
  const leftovers = pid ? processTree(pid).reverse() : [];
  await driver.quit().catch(() => {});
  for (const p of leftovers) await stopPid(p);
}

// The keystroke floor: a text field on the floor's blank page whose text is echoed below it, so
// every key changes the page as a search key changes the list.
const FLOOR_FIELD = `
  document.body.innerHTML = '<input id="floor-field" style="width: 420px"><p id="floor-echo"></p>';
  const field = document.getElementById('floor-field');
  const echo = document.getElementById('floor-echo');
  field.addEventListener('input', () => { echo.textContent = field.value; });
  field.focus();`;

async function floorRun(harness) {
  const { driver, pid, ms, pageMs } = await coldStart(harness, floorBinary, "document.readyState === 'complete'");
  const memory = want('start') || want('memory') ? await settledPss(pid) : NaN;
  const parts = pssByName(pid);
  saveSmaps(pid, 'floor');
  let keys = {};
  if (want('keystroke')) {
    await driver.executeScript(FLOOR_FIELD);
    keys = await timedKeys(driver, '#floor-field', 'body');
  }
  await endSession(driver, pid);
  return { ms, pageMs, memory, parts, ...keys };
}

/** A start of the program, a sign-in to `user`'s vault; `then` runs on the unlocked app. */
async function appRun(harness, binary, user, then) {
  const { driver, pid, ms, pageMs } = await coldStart(harness, binary, "/Sign in to Orvelle|Welcome back/.test(document.body.innerText)");
  const app = new App(harness, driver);
  app.pid = pid;
  try {
    await app.findWindows();
    const signInMemory = want('memory') ? await settledPss(pid) : NaN;
    const signInParts = want('memory') ? pssByName(pid) : {};
    if (want('memory')) saveSmaps(pid, 'sign-in');
    await driver.executeScript(SIGN_IN_PROBE);
    await signIn(app, user);
    const probe = await waitUntil(
      async () => {
        const p = await driver.executeScript('return window.__signIn');
        return p.painted !== undefined ? p : null;
      },
      'the first vault row',
      120000,
      20,
    );
    const result = {
      ms,
      pageMs,
      signInMemory,
      signInParts,
      toFirstRow: probe.painted - probe.click - probe.kdf,
      kdf: probe.kdf,
    };
    Object.assign(result, await then?.(app, pid));
    // Leave no stored session behind: every start shows the same first screen.
    await app.invokeHost('keychain_clear_session').catch(() => {});
    return result;
  } finally {
    await endSession(driver, pid);
  }
}

async function waitVaultLoaded(app) {
  await app.waitFor('the vault to load', async () => !(await app.bodyText()).includes('Loading vault…'), 120000);
}

/** Every record of the 10,000 opened: the list offers the rest after its first page of 50. */
async function waitAllOpened(app) {
  await app.waitFor('every record to be open', async () => (await app.bodyText()).includes(`Show more (${sizes.large - 50} left)`), 180000);
  await sleep(2000);
}

/**
 * Types the query into `inputCss` one key at a time and deletes it again; keydown → the painted
 * change below `watchedCss`, each key.
 */
async function timedKeys(driver, inputCss, watchedCss) {
  await driver.executeScript(keyProbe(inputCss, watchedCss));
  const input = await driver.findElement(By.css(inputCss));
  const query = 'northwind 12';
  const keys = [...query.split(''), ...query.split('').map(() => webdriver.Key.BACK_SPACE)];
  let unchanged = 0;
  for (const key of keys) {
    const before = (await driver.executeScript('return window.__search.times.length')) ?? 0;
    await input.sendKeys(key);
    const changed = await waitUntil(
      async () => (await driver.executeScript('return window.__search.times.length')) > before,
      'the list to change',
      2000,
      5,
    ).catch(() => false);
    if (!changed) {
      unchanged++;
      await driver.executeScript('window.__search.pending = null');
    }
  }
  const { times, phases } = await driver.executeScript('return window.__search');
  const phase = (name) => median(phases.map((p) => p[name]));
  return {
    keystroke: median(times),
    keystrokeWorst: Math.max(...times),
    keystrokePhases: { script: phase('script'), layout: phase('layout'), wait: phase('wait'), frame: phase('frame') },
    unchanged,
  };
}

/** Search keystrokes in the vault list. */
async function keystrokes(app) {
  // BENCH_CSS: a style sheet added before typing, to see what a styling change would save.
  if (process.env.BENCH_CSS)
    await app.driver.executeScript(`const s = document.createElement('style'); s.textContent = arguments[0]; document.head.append(s);`, process.env.BENCH_CSS);
  return timedKeys(app.driver, '.vault-search input', '.vault-page');
}

/**
 * Ordinary use for `minutes`: search, open an item, close it, go home and back. The first
 * reading comes after one such lap, so that both readings see a heap that has been through it.
 */
async function use(app, pid, minutes) {
  const nav = "//nav[@aria-label = 'Main']";
  const search = () =>
    app.waitFor('the list search box', async () => (await app.driver.findElements(By.css('.vault-search input')))[0]);
  let laps = 0;
  let failures = 0;
  const lap = async () => {
    try {
      await (await search()).sendKeys(`${SITES[laps % SITES.length].slice(0, 5).toLowerCase()} ${laps % 50}`);
      await sleep(200);
      const rows = await app.driver.findElements(By.css('.vault-row'));
      if (rows.length) {
        await rows[0].click();
        await sleep(400);
        await app.driver.actions().sendKeys(webdriver.Key.ESCAPE).perform();
        await sleep(200);
      }
      await app.click('Home', { within: nav });
      await sleep(300);
      await app.click('Vault', { within: nav });
      await waitVaultLoaded(app);
      laps++;
    } catch (error) {
      // A step that missed (a slow screen on a busy machine) is counted, and use goes on.
      failures++;
      if (failures > 20) throw error;
      await app.click('Vault', { within: nav }).catch(() => {});
    }
  };
  await lap();
  await waitAllOpened(app);
  const start = await settledPss(pid);
  const until = Date.now() + minutes * 60000;
  while (Date.now() < until) await lap();
  await waitAllOpened(app);
  const end = await settledPss(pid);
  return { useStart: start, useEnd: end, laps, failures };
}

// ---- the run ---------------------------------------------------------------------------------

const harness = new Harness();
try {
  await harness.startDisplay();
  await harness.startBus();
  await harness.startService();
  // Straight to the service, without the harness's recording relay.
  const origin = `http://127.0.0.1:${harness.servicePort}`;
  harness.origin = origin;
  Object.assign(harness.env, {
    ORVELLE_API_URL: `${origin}/api`,
    ORVELLE_WEBSITE_URL: origin,
    ORVELLE_BREACH_URL: `${origin}/breach`,
  });
  await harness.startWebDriver();

  const seedSmall = want('start') || want('signin') || want('memory');
  const seedLarge = seedSmall || want('keystroke') || want('growth');
  process.stderr.write(`seeding ${[seedSmall && '1,000', seedLarge && '10,000'].filter(Boolean).join(' and ')} items…\n`);
  const small = seedSmall ? await seededAccount(harness, origin, 'small@example.com', sizes.small) : null;
  const large = seedLarge ? await seededAccount(harness, origin, 'large@example.com', sizes.large) : null;

  // The program, and with BENCH_COMPARE a second build of it measured in the same rounds.
  const programs = [{ name: 'program', binary: harness.binaries.app }];
  if (process.env.BENCH_COMPARE) programs.push({ name: 'compared', binary: process.env.BENCH_COMPARE });
  const unlocked = async (app, pid) => {
    await waitAllOpened(app);
    let memory = {};
    if (want('memory')) {
      memory = { unlockedMemory: await settledPss(pid), unlockedParts: pssByName(pid) };
      saveSmaps(pid, 'unlocked');
      if (idleSeconds > 0) {
        await sleep(idleSeconds * 1000);
        Object.assign(memory, { idleMemory: await settledPss(pid), idleParts: pssByName(pid) });
        saveSmaps(pid, 'idle');
      }
    }
    return { ...memory, ...(want('keystroke') ? await keystrokes(app) : {}) };
  };
  // The floor is needed for the ratios of start and memory; the 1,000-item sign-in only for its line.
  const withFloor = want('start') || want('memory') || want('keystroke');
  const withSmall = want('start') || want('signin') || want('memory');
  const withLarge = withSmall || want('keystroke');

  // Warm-up (page cache, font cache, site data directories), not counted.
  if (withFloor) await floorRun(harness);
  for (const program of programs) await appRun(harness, program.binary, withSmall ? small : large);

  const floors = [];
  for (const program of programs) Object.assign(program, { smalls: [], larges: [] });
  for (let round = 1; round <= (withLarge ? rounds : 0); round++) {
    process.stderr.write(`round ${round} of ${rounds}\n`);
    for (const program of withSmall ? programs : []) {
      if (withFloor) floors.push(await floorRun(harness));
      program.smalls.push(await appRun(harness, program.binary, small));
    }
    for (const program of programs) {
      if (withFloor) floors.push(await floorRun(harness));
      program.larges.push(await appRun(harness, program.binary, large, unlocked));
    }
  }

  const floorMs = withFloor ? median(floors.map((f) => f.ms)) : NaN;
  const floorPageMs = withFloor ? median(floors.map((f) => f.pageMs)) : NaN;
  const floorMb = withFloor ? median(floors.map((f) => f.memory)) : NaN;
  const floorKey = want('keystroke') ? median(floors.map((f) => f.keystroke)) : NaN;
  const f0 = (v) => v.toFixed(0);
  const f1 = (v) => v.toFixed(1);
  const list = (values, f = f0) => values.map(f).join(', ');
  const row = (name, value, ratio, target, runs = '') =>
    console.log(`${name.padEnd(44)} ${value.padStart(12)} ${ratio.padStart(8)}   ${target}${runs ? `   [${runs}]` : ''}`);
  const parts = (runs, key) => {
    const names = [...new Set(runs.flatMap((r) => Object.keys(r[key])))];
    return names.map((n) => `${n} ${f1(median(runs.map((r) => r[key][n] ?? 0)))}`).join(', ');
  };

  console.log(`Desktop program under Xvfb, ${rounds} interleaved rounds, medians; ${process.env.BENCH_LOAD ?? ''}`);
  if (withFloor) {
    console.log('floor (GTK window, one WebKitWebView, blank page)' +
      (want('start') || want('memory') ? `: start ${f0(floorMs)} ms, PSS ${f1(floorMb)} MB` : ''));
    if (want('start') || want('memory')) console.log(`  by process, MB: ${parts(floors, 'parts')}`);
    if (want('keystroke')) {
      console.log(`  keystroke in a text field echoed below it → painted: ${f1(floorKey)} ms [${floors.map((f) => `median ${f1(f.keystroke)} worst ${f1(f.keystrokeWorst)}`).join('; ')}]`);
      console.log(`    its phases, ms: ${parts(floors, 'keystrokePhases')}`);
    }
  }
  for (const { name, binary, smalls, larges } of withLarge ? programs : []) {
    const all = [...smalls, ...larges];
    const starts = all.map((a) => a.ms);
    const smallRows = smalls.map((a) => a.toFirstRow);
    const largeRows = larges.map((a) => a.toFirstRow);
    const signInMb = median(all.map((a) => a.signInMemory));
    const unlockedMb = median(larges.map((a) => a.unlockedMemory));
    const idleMb = median(larges.map((a) => a.idleMemory ?? NaN));
    console.log('');
    console.log(`${name}: ${binary}`);
    row('measure', 'figure', 'ratio', 'target');
    if (want('signin')) {
      row('"Log in" → first row, 1,000 items (no KDF)', `${f0(median(smallRows))} ms`, '', '≤ 600 ms every run', list(smallRows));
      row('"Log in" → first row, 10,000 items (no KDF)', `${f0(median(largeRows))} ms`, '', '≤ 1,000 ms', list(largeRows));
      row('  key derivation in those sign-ins', `${f0(median(all.map((a) => a.kdf)))} ms`, '', '(left out above)');
    }
    if (want('keystroke'))
      row('keystroke → filtered list, 10,000 items', `${f1(median(larges.map((a) => a.keystroke)))} ms`, `${(median(larges.map((a) => a.keystroke)) / floorKey).toFixed(2)} ×`, '≤ 16 ms',
        larges.map((a) => `median ${f1(a.keystroke)} worst ${f1(a.keystrokeWorst)}${a.unchanged ? ` (${a.unchanged} keys no change)` : ''}`).join('; '));
    if (want('keystroke')) console.log(`  its phases, ms: ${parts(larges, 'keystrokePhases')}`);
    if (want('memory')) {
      row('memory, sign-in screen', `${f1(signInMb)} MB`, `${(signInMb / floorMb).toFixed(2)} ×`, '≤ 1.3 × floor');
      row('memory, unlocked, 10,000 items', `${f1(unlockedMb)} MB`, `${(unlockedMb / floorMb).toFixed(2)} ×`, '≤ 1.6 × floor');
      if (idleSeconds > 0)
        row(`  the same, ${idleSeconds} s later`, `${f1(idleMb)} MB`, `${(idleMb / floorMb).toFixed(2)} ×`, '(for comparison)');
    }
    if (want('start')) {
      row('cold start → sign-in screen painted', `${f0(median(starts))} ms`, `${(median(starts) / floorMs).toFixed(2)} ×`, '≤ 1.2 × floor', list(starts));
      const pageTimes = all.map((a) => a.pageMs);
      row('  of which in the page (navigation → painted)', `${f0(median(pageTimes))} ms`, '', `floor ${f0(floorPageMs)} ms`, list(pageTimes));
    }
    if (want('memory')) {
      console.log(`  by process, MB: sign-in: ${parts(all, 'signInParts')}`);
      console.log(`                  unlocked: ${parts(larges, 'unlockedParts')}`);
      if (idleSeconds > 0) console.log(`                  ${idleSeconds} s later: ${parts(larges, 'idleParts')}`);
    }
  }

  if (useMinutes > 0 && want('growth')) {
    process.stderr.write(`${useMinutes} minutes of use…\n`);
    const growth = await appRun(harness, programs[0].binary, large, async (app, pid) => {
      await waitAllOpened(app);
      return use(app, pid, useMinutes);
    });
    const change = growth.useEnd / growth.useStart - 1;
    console.log('');
    row(`memory growth, ${useMinutes} min of use (${growth.laps} laps)`, `${f1(growth.useEnd - growth.useStart)} MB`, `${(change * 100).toFixed(1)} %`, 'within 5 %',
      `${programs[0].name}: ${f1(growth.useStart)} → ${f1(growth.useEnd)} MB${growth.failures ? `, ${growth.failures} steps missed` : ''}`);
  }
} finally {
  await harness.stop();
  if (!process.env.ORVELLE_E2E_KEEP) harness.removeFiles();
}
