/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const uiRoot = fileURLToPath(new URL('./ui', import.meta.url));
const distDir = fileURLToPath(new URL('./dist', import.meta.url));

// The host embeds exactly three files (index.html, one script, one style
// sheet), so the build must never split code or emit separate asset files.
export default defineConfig({
  root: uiRoot,
  base: '/',
  plugins: [react()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  preview: { host: '127.0.0.1', port: 1420, strictPort: true },
  css: {
    preprocessorOptions: {
      scss: { silenceDeprecations: ['if-function'] },
    },
  },
  build: {
    outDir: distDir,
    emptyOutDir: true,
    // Inline every small asset (icons, images) so nothing but the three files ships.
    assetsInlineLimit: 100_000_000,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['ui/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['ui/test/setup.ts'],
  },
});
