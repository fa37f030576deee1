import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const here = __dirname;
const modules = resolve(here, '../../node_modules');
const read = (path: string) => readFileSync(path, 'utf8');

const FAMILIES = [
  { pkg: 'inter', weights: [400, 500, 600] },
  { pkg: 'space-grotesk', weights: [500, 600] },
  { pkg: 'sora', weights: [700] },
  { pkg: 'jetbrains-mono', weights: [400] },
];
const WANTED_SUBSETS = ['latin', 'latin-ext', 'cyrillic', 'greek', 'vietnamese'];

function imports(css: string): string[] {
  return [...css.matchAll(/@import\s+'([^']+)'/g)].map((match) => match[1]!);
}

describe('style sheet', () => {
  it('brings fonts, tokens, page frame and components', () => {
    expect(imports(read(resolve(here, 'styles.css')))).toEqual([
      './fonts.css',
      './tokens.css',
      './base.css',
      './components.css',
    ]);
  });

  it('bundles each family’s weights in every wanted subset the family has', () => {
    const expected = FAMILIES.flatMap(({ pkg, weights }) => {
      const meta = JSON.parse(read(resolve(modules, '@fontsource', pkg, 'metadata.json'))) as {
        subsets: string[];
      };
      const subsets = WANTED_SUBSETS.filter((subset) => meta.subsets.includes(subset));
      return weights.flatMap((weight) =>
        subsets.map((subset) => `@fontsource/${pkg}/${subset}-${weight}.css`),
      );
    });
    expect(imports(read(resolve(here, 'fonts.css'))).sort()).toEqual(expected.sort());
  });

  it('loads every font from files stored with the program, never from the network', () => {
    const sheets = [
      ...['fonts.css', 'tokens.css', 'base.css', 'components.css'].map((name) =>
        resolve(here, name),
      ),
      ...imports(read(resolve(here, 'fonts.css'))).map((spec) => resolve(modules, spec)),
    ];
    for (const sheet of sheets) {
      const css = read(sheet);
      expect(css, sheet).not.toMatch(/url\(\s*['"]?(https?:)?\/\//);
      for (const [, url] of css.matchAll(/url\(\s*['"]?([^'")]+)/g)) {
        expect(existsSync(resolve(dirname(sheet), url!)), url).toBe(true);
      }
    }
  });
});
