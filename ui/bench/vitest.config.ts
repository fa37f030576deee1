import { defineConfig } from 'vitest/config';
import base from '../vite.config';

// The benchmarks print figures; they are not part of the test gate.
export default defineConfig({
  ...base,
  test: {
    ...base.test,
    include: ['bench/**/*.bench.tsx'],
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
