// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { chromium } from 'playwright-core';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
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
 * The built script made to start in `language` instead of its one active language, for tests of
 * how a layout takes another language's texts.
 * @param {string} script
 * @param {string} language
 */
export function scriptInLanguage(script, language) {
  const parts = script.split('`pt-BR`');
  if (parts.length !== 2) throw new Error(`the active language appears ${parts.length - 1} times in the script, not once`);
  return parts.join(`\`${language}\``);
}

/**
 * Makes the page start in `language`: the built script is changed on its way to the page.
 * @param {import('playwright-core').Page} page
 * @param {string} language
 */
export async function startInLanguage(page, language) {
  await page.route(/\/assets\/index-[^/]*\.js$/, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: scriptInLanguage(await response.text(), language) });
  });
}

/**
 * Opens the page as the host would show it: with `token` set, a bridge like the host's is
 * defined before any page script runs and answers `get_ipc_token` with that token.
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} url
 * @param {{ token?: string, language?: string }} [options]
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
  if (options.language !== undefined) await startInLanguage(page, options.language);
  await page.goto(url);
  return page;
}

const SYSTEM_ERRORS = { ENOENT: 'No such file or directory', EACCES: 'Permission denied', EISDIR: 'Is a directory' };

/** The token file read as the host reads it, with the host's two error texts. */
async function readTokenLikeHost(file) {
  let text;
  try {
    text = await readFile(file, 'utf8');
  } catch (error) {
    return { ok: false, value: `Cannot read token file ${file}: ${SYSTEM_ERRORS[error.code] ?? error.message}` };
  }
  const token = text.trim();
  if (!/^[0-9a-fA-F]{64}$/.test(token)) {
    return { ok: false, value: `Token file at ${file} has unexpected format (expected 64 hex chars)` };
  }
  return { ok: true, value: token };
}

/**
 * Opens the page with a bridge that, like the host, reads `tokenFile` afresh on every
 * `get_ipc_token`: an agent that restarts writes a new token there.
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} url
 * @param {string} tokenFile
 */
export async function openPageReadingTokenFile(context, url, tokenFile) {
  const page = await context.newPage();
  await page.exposeFunction('__velumoTestReadTokenFile', () => readTokenLikeHost(tokenFile));
  await page.addInitScript(() => {
    const bridge = Object.freeze({
      invoke(command) {
        if (command !== 'get_ipc_token') return Promise.reject(`Command ${command} not found`);
        return window.__velumoTestReadTokenFile().then((r) => (r.ok ? r.value : Promise.reject(r.value)));
      },
    });
    Object.defineProperty(window, '__VELUMO_HOST__', { value: bridge, writable: false });
  });
  await page.goto(url);
  return page;
}
