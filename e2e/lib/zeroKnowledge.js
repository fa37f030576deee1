// Looks for plaintext secrets in every file under a folder: the service's SQLite file (with its
// journal), its log and mail outbox, and the program's data, cache and keyring folders in the
// temporary home. Texts are searched as UTF-8 and as UTF-16 (WebKit's storage keeps some text so).
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

function* regularFiles(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* regularFiles(path);
    else if (entry.isFile()) yield path;
  }
}

function encodings(text) {
  return [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
}

/**
 * Every place where a needle occurs: `{ file, text, what }`, with `file` relative to `root`.
 * `allowedIn(file, what)` may excuse a hit (names the service keeps in the clear).
 */
export function findPlaintext(root, needles, allowedIn = () => false) {
  const hits = [];
  for (const file of regularFiles(root)) {
    const content = readFileSync(file);
    const name = relative(root, file);
    for (const [text, what] of needles) {
      if (!encodings(text).some((bytes) => content.includes(bytes))) continue;
      if (!allowedIn(name, what)) hits.push({ file: name, text, what });
    }
  }
  return hits;
}
