import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Subsystems talk to the host only through the bridge client, and to each other only
// through the modules they export: a feature never reaches into another feature's files.
const hostTransport = {
  group: ['**/bridge/hostBridge', '**/bridge/hostBridge.ts'],
  message: 'Use the bridge client (src/bridge) instead of the host transport.',
};
const deepFeatureImport = {
  // `@/feature/file` reaches into another feature. Only these are imported by path: the fake
  // host and the test-support folder (tests), the page root (page entry and tests that run the
  // whole page), the layout's feature wiring (tests that mount screens as the layout does; the
  // shell's index leaves it out, since it imports every feature) and the style sheets.
  // Benchmarks (bench/) stand outside the features.
  regex: '^@/(?!bridge/fake$|shell/App$|shell/features$|testing/|assets/)[^/]+/',
  message: "Import another feature through its index ('@/feature'), never its files.",
};
const restrictedImports = (patterns) => ({
  'no-restricted-imports': ['error', { patterns }],
});

// Features stand in layers, lowest first: a feature imports only features on lower layers, never
// one on its own layer or above, so no two features can import each other, even round a circle.
// What a lower feature needs from a higher one is handed down by the shell, which sits above them
// all (the vault's item detail gets the teams' collection-item opener that way).
const featureLayers = [['vault'], ['sharing', 'teams'], ['account']];
const notBelow = (feature) => {
  const layer = featureLayers.findIndex((names) => names.includes(feature));
  return featureLayers
    .slice(layer)
    .flat()
    .filter((other) => other !== feature);
};
const upwardImport = (feature) => ({
  group: notBelow(feature).flatMap((other) => [`@/${other}`, `@/${other}/*`]),
  message: `'${feature}' imports only features below it (${featureLayers.map((l) => l.join(', ')).join(' < ')}); let the shell hand down what it needs.`,
});
// `import('@/x')` is an import too: a late import would only hide the circle.
const upwardDynamicImport = (feature) => ({
  selector: `ImportExpression[source.value=/^@[/](${notBelow(feature).join('|')})([/]|$)/]`,
  message: `'${feature}' imports only features below it; let the shell hand down what it needs.`,
});
const layeredFeatures = featureLayers
  .flat()
  .filter((feature) => notBelow(feature).length > 0)
  .map((feature) => ({
    files: [`src/${feature}/**/*.{ts,tsx}`],
    rules: {
      ...restrictedImports([hostTransport, deepFeatureImport, upwardImport(feature)]),
      'no-restricted-syntax': ['error', upwardDynamicImport(feature)],
    },
  }));

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      ...restrictedImports([hostTransport, deepFeatureImport]),
    },
  },
  ...layeredFeatures,
  {
    files: ['bench/**/*.{ts,tsx}'],
    rules: restrictedImports([hostTransport]),
  },
);
