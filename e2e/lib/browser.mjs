// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { chromium } from 'playwright-core';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromiumPath } from './paths.mjs';

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

/**
 * A fresh browser with its own profile. `colorScheme` sets the system preference the page sees.
 * @param {{ colorScheme?: 'light' | 'dark' }} [options]
 */
export async function launchBrowser(options = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), 'velumo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: FLAGS,
    colorScheme: options.colorScheme ?? 'light',
    // The host's window size.
    viewport: { width: 1024, height: 768 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the page as the host would show it: with `token` set, a bridge like the host's is
 * defined before any page script runs and answers `get_ipc_token` with that token.
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} url
 * @param {{ token?: string }} [options]
 */
export async function openPage(context, url, options = {}) {
  const page = await context.newPage();
  if (options.token !== undefined) {
    await page.addInitScript((token) => {
      const bridge = Object.freeze({
        invoke(command) {
          if (command === 'get_ipc_token') return Promise.resolve(token);
          return Promise.reject(`Command ${command} not found`);
        },
      });
      Object.defineProperty(window, '__VELUMO_HOST__', { value: bridge, writable: false });
    }, options.token);
  }
  await page.goto(url);
  return page;
}
