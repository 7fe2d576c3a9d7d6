/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { stripPropTypes } from './scripts/vite/stripPropTypes';
import { trimStyles } from './scripts/vite/trimStyles';

const uiRoot = fileURLToPath(new URL('./ui', import.meta.url));
const distDir = fileURLToPath(new URL('./dist', import.meta.url));

// Development only: outside the desktop host there is no script bridge, so the
// dev server stands in for it and hands the page the substitute agent's token
// from the file named by VELUMO_DEV_TOKEN_FILE (scripts/run-demo.sh sets it).
// It applies to `vite serve` alone and never reaches the built files.
function devTokenBridge(): Plugin {
  // The host's trimming: Unicode White_Space at both ends, but not U+FEFF.
  const ws = '[\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]';
  const trim = (text: string) => text.replace(new RegExp(`^${ws}+|${ws}+$`, 'g'), '');
  const readToken = (file: string): { token: string } | { error: string } => {
    let text: string;
    try {
      text = readFileSync(file, 'utf8');
    } catch (error) {
      return { error: `Cannot read token file ${file}: ${(error as Error).message}` };
    }
    const token = trim(text);
    if (!/^[0-9A-Fa-f]{64}$/.test(token)) {
      return { error: `Token file at ${file} has unexpected format (expected 64 hex chars)` };
    }
    return { token };
  };
  return {
    name: 'velumo-dev-token-bridge',
    apply: 'serve',
    transformIndexHtml() {
      const file = process.env.VELUMO_DEV_TOKEN_FILE;
      if (!file) return [];
      // Read on every page load, as the host reads the file on every invocation.
      const answer = JSON.stringify(readToken(file)).replace(/</g, '\\u003c');
      const script = `(() => {
  const answer = ${answer};
  Object.defineProperty(window, '__VELUMO_HOST__', {
    value: Object.freeze({
      invoke(command) {
        if (command !== 'get_ipc_token') return Promise.reject('Command ' + command + ' not found');
        return 'token' in answer ? Promise.resolve(answer.token) : Promise.reject(answer.error);
      },
    }),
  });
})();`;
      return [{ tag: 'script', children: script, injectTo: 'head-prepend' }];
    },
  };
}

// @carbon/react ships every component's propTypes, which production React
// never reads; the build leaves them out of its ES modules.
function carbonWithoutPropTypes(): Plugin {
  return {
    name: 'velumo-carbon-without-prop-types',
    apply: 'build',
    transform(code, id) {
      if (!/[\\/]@carbon[\\/]react[\\/]es[\\/]/.test(id) || !code.includes('.propTypes = {')) return null;
      return { code: stripPropTypes(code), map: null };
    },
  };
}

// The design system's own id hook makes a new id on every mount, which the web
// view keeps memory for; the build hands its components ids that are reused
// (ui/shared/reusableIds.ts). A build whose design system no longer has that
// hook fails here rather than quietly keeping the growth.
function carbonReusableIds(): Plugin {
  const hook = /[\\/]@carbon[\\/]react[\\/]es[\\/]internal[\\/]useId\.js$/;
  const replacement = fileURLToPath(new URL('./ui/shared/reusableIds.ts', import.meta.url));
  let replaced = 0;
  let building = false;
  return {
    name: 'velumo-carbon-reusable-ids',
    // The build and the unit tests; the dev server's pre-bundled dependencies keep the original.
    apply: (_config, env) => {
      building = env.command === 'build';
      return building || process.env.VITEST !== undefined;
    },
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!importer || !/[\\/]@carbon[\\/]react[\\/]/.test(importer) || !/useId(\.js)?$/.test(source)) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      if (!resolved || !hook.test(resolved.id)) return null;
      replaced++;
      return replacement;
    },
    buildEnd(error) {
      if (building && !error && replaced === 0) this.error("the design system's id hook (@carbon/react/es/internal/useId.js) was not found");
    },
  };
}

// The design system's style partials come whole; the built sheet loses the
// parts for features the page never renders and the theme tokens nothing reads.
function trimmedDesignSystemStyles(): Plugin {
  return {
    name: 'velumo-trimmed-design-system-styles',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const files = Object.values(bundle);
      const scripts = files.map((file) => (file.type === 'chunk' ? file.code : '')).join('\n');
      for (const file of files) {
        if (file.type !== 'asset' || !file.fileName.endsWith('.css')) continue;
        file.source = trimStyles(String(file.source), scripts);
        // The name's hash follows the content, and the page names the new file.
        const hash = createHash('sha256').update(file.source).digest('base64url').slice(0, 8);
        const renamed = file.fileName.replace(/-[\w-]{8}\.css$/, `-${hash}.css`);
        if (renamed === file.fileName) continue;
        for (const page of files) {
          if (page.type === 'asset' && page.fileName.endsWith('.html')) {
            page.source = String(page.source).replaceAll(`/${file.fileName}`, `/${renamed}`);
          }
        }
        delete bundle[file.fileName];
        this.emitFile({ type: 'asset', fileName: renamed, source: file.source });
      }
    },
  };
}

// The host embeds exactly three files (index.html, one script, one style
// sheet), so the build must never split code or emit separate asset files.
export default defineConfig({
  root: uiRoot,
  base: '/',
  plugins: [react(), devTokenBridge(), carbonReusableIds(), carbonWithoutPropTypes(), trimmedDesignSystemStyles()],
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
    // One script and no preloads: the module-preload polyfill would only watch the document.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['ui/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['ui/test/setup.ts'],
    // The design system's ES modules through Vite, as the build takes them, so that its
    // components get the build's id hook.
    alias: [{ find: /^@carbon\/react$/, replacement: '@carbon/react/es/index.js' }],
    server: { deps: { inline: [/[\\/]@carbon[\\/]react[\\/]es[\\/]/] } },
  },
});
