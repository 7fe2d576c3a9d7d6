// Shared set-up of a browser test file: the built page on 127.0.0.1:1420 and one browser.
import { after, before } from 'node:test';
import { serveDist } from './static-server.mjs';
import { launchBrowser } from './browser.mjs';

export const PAGE_URL = 'http://127.0.0.1:1420/';

/** Registers before/after hooks; the returned object is filled in once they ran. */
export function usePageAndBrowser(options = {}) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serveDist();
    env.browser = await launchBrowser(options);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

/** The header's tags, as { colour, text } in their order. */
export async function headerTags(page) {
  return page.$$eval('header .cds--tag', (tags) =>
    tags.map((tag) => ({
      colour: [...tag.classList].find((c) => /^cds--tag--[a-z-]+$/.test(c) && !/--(sm|md|lg|operational)$/.test(c))?.slice('cds--tag--'.length) ?? null,
      text: tag.textContent?.trim() ?? '',
    })),
  );
}

/** Polls `probe` until it returns a truthy value or the time-out passes. */
export async function eventually(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last value: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}
