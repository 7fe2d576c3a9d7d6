// Theme start-up from the system preference or the stored choice, and the toggle across reloads.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { Moon, Sun } from '@carbon/icons-react';
import { launchBrowser, openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
const iconMarkup = (icon) => renderToStaticMarkup(createElement(icon, { size: 20 }));
const SUN = iconMarkup(Sun);
const MOON = iconMarkup(Moon);

async function look(page) {
  return page.evaluate(() => {
    const wrapper = document.querySelector('.app-theme');
    const button = document.querySelector('header button[aria-label="Alternar tema"]');
    return {
      theme: wrapper?.classList.contains('cds--g100') ? 'g100' : wrapper?.classList.contains('cds--white') ? 'white' : null,
      background: wrapper ? getComputedStyle(wrapper).backgroundColor : null,
      icon: button?.querySelector('svg')?.outerHTML ?? null,
      stored: localStorage.getItem('velumo-theme'),
    };
  });
}

async function withSystem(colorScheme, run) {
  const browser = await launchBrowser({ colorScheme });
  try {
    await run(browser.context);
  } finally {
    await browser.close();
  }
}

const LIGHT = { theme: 'white', background: 'rgb(255, 255, 255)', icon: MOON };
const DARK = { theme: 'g100', background: 'rgb(22, 22, 22)', icon: SUN };

function assertLook(actual, expected, stored) {
  assert.deepEqual(
    { theme: actual.theme, background: actual.background, icon: actual.icon, stored: actual.stored },
    { ...expected, stored },
  );
}

describe('theme at start-up', () => {
  const cases = [
    { system: 'dark', stored: null, expected: DARK },
    { system: 'light', stored: null, expected: LIGHT },
    { system: 'light', stored: 'g100', expected: DARK },
    { system: 'dark', stored: 'white', expected: LIGHT },
    // Another theme name of the design system is not ours: the system decides, the value stays.
    { system: 'dark', stored: 'g10', expected: DARK },
  ];
  for (const c of cases) {
    it(`${c.system} system, stored ${JSON.stringify(c.stored)}`, async () => {
      await withSystem(c.system, async (context) => {
        const page = await openPage(context, PAGE_URL);
        if (c.stored !== null) {
          await page.evaluate((v) => localStorage.setItem('velumo-theme', v), c.stored);
          await page.reload();
        }
        await page.locator('.app-theme').waitFor();
        assertLook(await look(page), c.expected, c.stored);
      });
    });
  }
});

describe('theme toggle', () => {
  it('switches at once, is stored, survives a reload and wins over the system', async () => {
    const page = await openPage(env.browser.context, PAGE_URL); // light system
    await page.locator('.app-theme').waitFor();
    assertLook(await look(page), LIGHT, null);

    const toggle = page.getByRole('button', { name: 'Alternar tema' });
    await toggle.click();
    await eventually(async () => (await look(page)).theme === 'g100', { what: 'dark theme' });
    assertLook(await look(page), DARK, 'g100');

    await page.reload();
    await page.locator('.app-theme').waitFor();
    assertLook(await look(page), DARK, 'g100');

    await page.getByRole('button', { name: 'Alternar tema' }).click();
    await eventually(async () => (await look(page)).theme === 'white', { what: 'light theme' });
    assertLook(await look(page), LIGHT, 'white');
    await page.evaluate(() => localStorage.removeItem('velumo-theme'));
    await page.close();
  });
});
