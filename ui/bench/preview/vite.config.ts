import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// Serves the preview page; /api goes to the vault service named by PREVIEW_SERVICE.
export default defineConfig({
  root: __dirname,
  plugins: [react()],
  publicDir: process.env.PREVIEW_PUBLIC ?? '/tmp/orvelle-preview',
  resolve: { alias: { '@': resolve(__dirname, '../../src') } },
  server: { proxy: { '/api': process.env.PREVIEW_SERVICE ?? 'http://127.0.0.1:8787' } },
  // `vite build` + `vite preview` give the production build of React for figures.
  preview: { proxy: { '/api': process.env.PREVIEW_SERVICE ?? 'http://127.0.0.1:8787' } },
  build: { outDir: process.env.PREVIEW_OUT ?? '/tmp/orvelle-preview-dist', emptyOutDir: true },
});
