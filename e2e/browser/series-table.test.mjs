// The series table in the 1024x768 window, in Portuguese and in English, with and without the
// detail panel: every column reachable, a usable search field, values that break only between
// words and are cut with an ellipsis when too long, shown whole on hover, on focus and to
// assistive technology. Measured on the drawn cells, for the demo scenario's values and a
// 200-character description.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startAgent } from '../lib/agent.mjs';
import { openPage, scriptInLanguage } from '../lib/browser.mjs';
import { PAGE_URL, usePageAndBrowser } from '../lib/fixture.mjs';
import { distDir } from '../lib/paths.mjs';
import { serveDist } from '../lib/static-server.mjs';
import { runInWebKit } from '../lib/webkit.mjs';

const env = usePageAndBrowser();
let agent;

// 200 characters, as a scanner writes a protocol with every detail in it.
const LONG_DESCRIPTION = 'CT Thorax RT Planning 2mm breath-hold arms up IV contrast '.repeat(4).slice(0, 200);
const LONG_SERIES = {
  series_uid: '2.25.777',
  state: 'DELIVERED_UNCONFIRMED',
  modality: 'RTSTRUCT',
  description: LONG_DESCRIPTION,
  patient_name: 'Anne-Marie Ødegård-Lefèvre da Conceição',
  source: 'watch:/Users/Shared/Velumo/Inbox/Radioterapia/Planejamento',
};

// WebKit gets the page in English from a copy of it on a port of its own.
const ENGLISH_URL = 'http://127.0.0.1:1421/';

before(async () => {
  agent = await startAgent({ port: 19400, scenario: 'demo', args: ['--speed', '0', '--allow-origin', ENGLISH_URL.slice(0, -1)] });
  await agent.call('/sim/series', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ items: [LONG_SERIES] }),
  });
});
after(async () => {
  await agent?.dispose();
});

const LANGUAGES = {
  'pt-BR': {
    title: 'Painel',
    columns: ['Modalidade', 'Descrição', 'Paciente', 'Estado', 'Quantidade de Instâncias', 'Atualizado', 'Origem'],
    hidden: 'Com o detalhe da série aberto, estas colunas ficam ocultas: Modalidade, Quantidade de Instâncias, Atualizado, Origem.',
  },
  en: {
    title: 'Dashboard',
    columns: ['Modality', 'Description', 'Patient', 'State', 'Instance Count', 'Updated', 'Source'],
    hidden: 'While the series detail is open, these columns are hidden: Modality, Instance Count, Updated, Source.',
  },
};
const NARROW = [1, 2, 3];

/**
 * What the drawn table shows, measured: its headers and whether each fits the window, the search
 * field's width, and for every cell its value, the value it gives on hover (its title), whether
 * it is cut, whether a cut shows an ellipsis, and where its lines break.
 */
function measure() {
  const table = document.querySelector('main table');
  const box = table.parentElement.getBoundingClientRect();
  const headers = [...table.querySelectorAll('thead th')].map((th) => {
    const r = th.getBoundingClientRect();
    return { text: th.querySelector('button').textContent, inside: r.left >= box.left - 1 && r.right <= Math.min(box.right, innerWidth) + 1 };
  });
  const search = document.querySelector('main input[type="search"], main [role="searchbox"]');
  const lineStarts = (element) => {
    // The index of each character that starts a new line, over the value's whole text.
    const starts = [];
    let offset = 0;
    let lastTop = null;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getClientRects()[0];
        if (rect && /\S/.test(node.data[i])) {
          const top = Math.round(rect.top);
          if (lastTop !== null && top > lastTop + 2) starts.push(offset + i);
          lastTop = top;
        }
      }
      offset += node.data.length;
    }
    return starts;
  };
  const rows = [...table.querySelectorAll('tbody tr')].map((tr) =>
    [...tr.children].map((td) => {
      const value = td.querySelector('[title]');
      const text = value.textContent;
      const style = getComputedStyle(value);
      const cut = value.scrollWidth > value.clientWidth + 1 || value.scrollHeight > value.clientHeight + 1;
      const starts = lineStarts(value);
      return {
        text,
        title: value.getAttribute('title'),
        cut,
        ellipsis: style.textOverflow === 'ellipsis',
        spills: td.scrollWidth > td.clientWidth + 1,
        lines: starts.length + 1,
        badBreaks: starts.filter((i) => !/\s/.test(text[i - 1] ?? ' ')).map((i) => text.slice(Math.max(0, i - 8), i + 8)),
      };
    }),
  );
  const overflow = table.parentElement.scrollWidth > table.parentElement.clientWidth + 1;
  return { headers, searchWidth: search.getBoundingClientRect().width, rem: parseFloat(getComputedStyle(document.documentElement).fontSize), rows, overflow };
}

async function dashboard(language) {
  const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token, language });
  await page.getByRole('heading', { level: 2, name: LANGUAGES[language].title }).waitFor();
  await page.locator('main tbody tr').first().waitFor();
  // Every series on one page: the demo's longest values are among them.
  await page.getByLabel('Items per page:').selectOption('100');
  await page.getByRole('button', { name: LONG_DESCRIPTION }).waitFor();
  return page;
}

function checkTable(measured, columns, problems) {
  if (JSON.stringify(measured.headers.map((h) => h.text)) !== JSON.stringify(columns)) {
    problems.push(`columns ${measured.headers.map((h) => h.text).join(', ')}`);
  }
  for (const header of measured.headers.filter((h) => !h.inside)) problems.push(`${header.text}: outside the window`);
  if (measured.overflow) problems.push('the table is wider than its place');
  if (measured.searchWidth < 12 * measured.rem) problems.push(`search field ${measured.searchWidth}px`);
  checkCells(measured, columns, problems);
}

function checkCells(measured, columns, problems) {
  for (const row of measured.rows) {
    row.forEach((cell, i) => {
      const where = `${columns[i]} "${cell.text.slice(0, 40)}"`;
      if (cell.title !== cell.text) problems.push(`${where}: its title is "${cell.title}"`);
      if (cell.cut && !cell.ellipsis) problems.push(`${where}: cut without an ellipsis`);
      if (cell.spills) problems.push(`${where}: wider than its column`);
      for (const at of cell.badBreaks) problems.push(`${where}: a line breaks inside a word at "${at}"`);
    });
  }
}

for (const language of Object.keys(LANGUAGES)) {
  describe(`the series table in ${language}`, () => {
    const { columns, hidden } = LANGUAGES[language];

    it('without the panel: all seven columns in the window, values whole or cut with an ellipsis', async () => {
      const page = await dashboard(language);
      const measured = await page.evaluate(measure);
      assert.deepEqual(measured.headers.map((h) => h.text), columns);
      assert.deepEqual(measured.headers.filter((h) => !h.inside), []);
      assert.equal(measured.overflow, false);
      assert.ok(measured.searchWidth >= 12 * measured.rem, `search field ${measured.searchWidth}px`);
      assert.equal(await page.getByText(hidden).count(), 0);
      const problems = [];
      checkCells(measured, columns, problems);
      assert.deepEqual(problems, []);
      // The long description is cut, and it is whole on focus and to assistive technology.
      const long = measured.rows.flat().find((cell) => cell.text === LONG_DESCRIPTION);
      assert.equal(long.cut, true);
      assert.ok(long.lines > 2, `the long description is laid out on ${long.lines} lines`);
      await page.getByRole('button', { name: LONG_DESCRIPTION }).focus();
      const focused = await page.evaluate(measure);
      assert.equal(focused.rows.flat().find((cell) => cell.text === LONG_DESCRIPTION).cut, false);
      await page.close();
    });

    it('with the panel: the columns that tell series apart, and a note naming the hidden ones', async () => {
      const page = await dashboard(language);
      await page.getByRole('button', { name: LONG_DESCRIPTION }).click();
      await page.getByRole('complementary', { name: 'Series Detail' }).waitFor();
      const measured = await page.evaluate(measure);
      const shown = NARROW.map((i) => columns[i]);
      assert.deepEqual(measured.headers.map((h) => h.text), shown);
      assert.deepEqual(measured.headers.filter((h) => !h.inside), []);
      assert.equal(measured.overflow, false);
      assert.ok(measured.searchWidth >= 12 * measured.rem, `search field ${measured.searchWidth}px`);
      await page.getByText(hidden).waitFor();
      const problems = [];
      checkCells(measured, shown, problems);
      assert.deepEqual(problems, []);

      // Closed again, every column is back.
      await page.getByRole('button', { name: 'Close' }).click();
      assert.deepEqual((await page.evaluate(measure)).headers.map((h) => h.text), columns);
      await page.close();
    });
  });
}

// The same measures in WebKit, the engine of the window, which lays out some things differently.
describe('the series table in WebKit', () => {
  let english;
  let englishDir;
  before(async () => {
    englishDir = await mkdtemp(path.join(tmpdir(), 'velumo-en-'));
    await cp(distDir, englishDir, { recursive: true });
    const assets = path.join(englishDir, 'assets');
    for (const name of (await readdir(assets)).filter((n) => n.endsWith('.js'))) {
      await writeFile(path.join(assets, name), scriptInLanguage(await readFile(path.join(assets, name), 'utf8'), 'en'));
    }
    english = await serveDist({ port: 1421, root: englishDir });
  });
  after(async () => {
    await english?.close();
    if (englishDir) await rm(englishDir, { recursive: true, force: true });
  });

  const LONG_BUTTON = `[...document.querySelectorAll('main tbody button')].find((b) => b.textContent === ${JSON.stringify(LONG_DESCRIPTION)})`;
  const MEASURE = `JSON.stringify((${measure})())`;

  for (const [language, url] of [['pt-BR', PAGE_URL], ['en', ENGLISH_URL]]) {
    it(`in ${language}: the same columns, words and ellipses as in Chromium, with and without the panel`, async () => {
      const { columns, hidden } = LANGUAGES[language];
      const results = await runInWebKit({
        url,
        token: agent.token,
        steps: [
          { until: `document.querySelector('main tbody tr')` },
          // Every series on one page, as above.
          {
            run: `(() => { const list = [...document.querySelectorAll('main select')].find((s) => [...s.options].some((o) => o.value === '100'));
              list.value = '100'; list.dispatchEvent(new Event('change', { bubbles: true })); return 'ok'; })()`,
          },
          { until: LONG_BUTTON },
          { run: MEASURE },
          { run: `(${LONG_BUTTON}).focus(), JSON.stringify((${measure})())` },
          { run: `(${LONG_BUTTON}).click(), 'ok'` },
          { until: `document.querySelector('main aside') && document.querySelectorAll('main thead th').length === 3` },
          { run: MEASURE },
          { run: `document.querySelector('main').textContent.includes(${JSON.stringify(hidden)})` },
        ],
      });
      const [wide, focused, narrow] = [results[1], results[2], results[4]].map((r) => JSON.parse(r));
      const problems = [];
      checkTable(wide, columns, problems);
      checkTable(narrow, NARROW.map((i) => columns[i]), problems);
      assert.deepEqual(problems, []);
      const long = (measured) => measured.rows.flat().find((cell) => cell.text === LONG_DESCRIPTION);
      assert.equal(long(wide).cut, true);
      assert.equal(long(focused).cut, false);
      assert.equal(results[5], 'true');
    });
  }
});
