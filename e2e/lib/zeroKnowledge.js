// Looks for plaintext secrets in every file under a folder: the service's SQLite file (with its
// journal), its log and mail outbox, the requests and answers that crossed the wire, and the
// program's data, cache and keyring folders in the temporary home. Texts are searched as UTF-8
// and as UTF-16 (WebKit's storage keeps some text so).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join, relative } from 'node:path';

function* regularFiles(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* regularFiles(path);
    else if (entry.isFile()) yield path;
  }
}

// A needle given as bytes (a raw key) is searched as it is.
function encodings(needle) {
  if (Buffer.isBuffer(needle)) return [needle];
  return [Buffer.from(needle, 'utf8'), Buffer.from(needle, 'utf16le')];
}

/**
 * Every place where a needle occurs: `{ file, text, what }`, with `file` relative to `root` (or
 * the file's name when `root` is a file) and bytes needles shown as hex. `allowedIn(file, what,
 * needle)` may excuse a hit (names the service keeps in the clear).
 */
export function findPlaintext(root, needles, allowedIn = () => false) {
  const hits = [];
  const files = statSync(root).isDirectory() ? regularFiles(root) : [root];
  for (const file of files) {
    const content = readFileSync(file);
    const name = relative(root, file) || basename(file);
    for (const [needle, what] of needles) {
      if (!encodings(needle).some((bytes) => content.includes(bytes))) continue;
      if (allowedIn(name, what, needle)) continue;
      hits.push({ file: name, text: Buffer.isBuffer(needle) ? needle.toString('hex') : needle, what });
    }
  }
  return hits;
}
