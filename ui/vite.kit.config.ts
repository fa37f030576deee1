import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The kit's gallery page (every component, icon and colour), built apart from the app so it
// never ships in dist/. Build: npx vite build -c vite.kit.config.ts
export default defineConfig({
  plugins: [react()],
  base: './',
  resolve: { alias: { '@': resolve(__dirname, 'src') } },
  build: {
    outDir: resolve(__dirname, '../build-uikit/kit'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: { input: { kit: resolve(__dirname, 'kit.html') } },
  },
});
