import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const here = __dirname;
const modules = resolve(here, '../../node_modules');
const read = (path: string) => readFileSync(path, 'utf8');
const SHEETS = ['styles.css', 'fonts.css', 'tokens.css', 'base.css', 'components.css'];

const FAMILIES = [
  { pkg: 'inter', family: 'Inter', weights: [400, 500, 600] },
  { pkg: 'space-grotesk', family: 'Space Grotesk', weights: [500, 600] },
  { pkg: 'sora', family: 'Sora', weights: [700] },
  { pkg: 'jetbrains-mono', family: 'JetBrains Mono', weights: [400] },
];
const WANTED_SUBSETS = ['latin', 'latin-ext', 'cyrillic', 'greek', 'vietnamese'];

function packageData(pkg: string, file: string) {
  return JSON.parse(read(resolve(modules, '@fontsource', pkg, file))) as Record<string, unknown>;
}

function fontFaces() {
  return [...read(resolve(here, 'fonts.css')).matchAll(/@font-face\s*{([^}]*)}/g)].map(
    ([, body]) => {
      const field = (name: string) =>
        new RegExp(`${name}:\\s*([^;]+);`).exec(body!)?.[1]?.replace(/\s+/g, ' ').trim() ?? '';
      return {
        family: field('font-family').replace(/'/g, ''),
        weight: Number(field('font-weight')),
        src: field('src'),
        range: field('unicode-range').replace(/\s/g, ''),
      };
    },
  );
}

describe('style sheet', () => {
  it('brings fonts, tokens, page frame and components', () => {
    const imports = [...read(resolve(here, 'styles.css')).matchAll(/@import\s+'([^']+)'/g)];
    expect(imports.map((match) => match[1])).toEqual([
      './fonts.css',
      './tokens.css',
      './base.css',
      './components.css',
    ]);
  });

  it('has a face for each family, weight and wanted subset the family has, with its range', () => {
    const expected = FAMILIES.flatMap(({ pkg, family, weights }) => {
      const subsets = (packageData(pkg, 'metadata.json').subsets as string[]).filter((subset) =>
        WANTED_SUBSETS.includes(subset),
      );
      const ranges = packageData(pkg, 'unicode.json') as Record<string, string>;
      return weights.flatMap((weight) =>
        subsets.map((subset) => ({
          family,
          weight,
          src: `url('@fontsource/${pkg}/files/${pkg}-${subset}-${weight}-normal.woff2') format('woff2')`,
          range: ranges[subset]!.replace(/\s/g, ''),
        })),
      );
    });
    const byKey = (face: { src: string }) => face.src;
    expect(fontFaces().sort((a, b) => byKey(a).localeCompare(byKey(b)))).toEqual(
      expected.sort((a, b) => byKey(a).localeCompare(byKey(b))),
    );
  });

  it('loads fonts only from files stored with the program, never from the network', () => {
    for (const sheet of SHEETS) {
      expect(read(resolve(here, sheet)), sheet).not.toMatch(/(https?:)?\/\/[a-z]/i);
    }
    for (const { src } of fontFaces()) {
      const file = /url\('([^']+)'\)/.exec(src)![1]!;
      expect(existsSync(resolve(modules, file)), file).toBe(true);
    }
  });

  it('is drawn on pages that declare the dark theme, so charts pick the dark colours too', () => {
    for (const page of ['index.html', 'quicksearch.html', 'kit.html']) {
      expect(read(resolve(here, '../..', page)), page).toMatch(/<html[^>]*\sdata-theme="dark"/);
    }
  });
});
