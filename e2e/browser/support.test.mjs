// The logs and diagnostics pages against the substitute agent: the log followed as it grows,
// an exported archive saved byte for byte, a purge after the confirmation.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { startAgent } from '../lib/agent.mjs';
import { openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
let agent;
before(async () => {
  agent = await startAgent({ port: 19400, args: ['--speed', '0'] });
});
after(async () => {
  await agent?.dispose();
});

const post = (route, body) =>
  agent.call(route, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) });

/** The messages of the table's rows, in order. */
const messages = (page) => page.$$eval('main tbody tr', (rows) => rows.map((r) => r.cells[3]?.textContent ?? ''));

describe('logs page', () => {
  it('follows the log as lines arrive and filters by level', async () => {
    await post('/sim/logs', {
      clear: true,
      entries: [
        { level: 'INFO', target: 'velumo::e2e', message: 'first line', timestamp: '2024-05-01T12:34:56.789123Z' },
        { level: 'ERROR', target: 'velumo::e2e', message: '<b>not bold</b>', timestamp: '2024-05-01T12:34:57Z' },
      ],
    });
    const page = await openPage(env.browser.context, `${PAGE_URL}#/logs`, { token: agent.token });
    await eventually(async () => (await messages(page)).join('|') === 'first line|<b>not bold</b>', { what: 'the first lines' });
    const firstRow = await page.$$eval('main tbody tr:first-child td', (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(firstRow, ['2024-05-01 12:34:56.789', 'INFO', 'velumo::e2e', 'first line']);
    assert.equal(await page.locator('main tbody b').count(), 0);

    await post('/sim/logs', { entries: [{ level: 'WARN', target: 'velumo::e2e', message: 'arrived later', timestamp: '2024-05-01T12:35:00Z' }] });
    // The next poll (every 3 s) brings it.
    await eventually(async () => (await messages(page)).at(-1) === 'arrived later', { what: 'the new line', timeout: 8000 });

    await page.getByRole('combobox', { name: 'Nível' }).click();
    await page.getByRole('option', { name: 'ERROR' }).click();
    assert.deepEqual(await messages(page), ['<b>not bold</b>']);
    await page.close();
  });
});

describe('diagnostics page', () => {
  it('saves the exported archive byte for byte under the UTC date', async () => {
    const page = await openPage(env.browser.context, `${PAGE_URL}#/diagnostics`, { token: agent.token });
    // The archive exactly as the agent sent it to the page (each export differs: it is dated).
    let sent = null;
    await page.route('**/diagnostics/export', async (route) => {
      const reply = await route.fetch();
      sent = await reply.body();
      await route.fulfill({ response: reply, body: sent });
    });
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Exportar ZIP' }).click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), `velumo-diagnostics-${new Date().toISOString().slice(0, 10)}.zip`);
    const saved = await readFile(await download.path());
    assert.ok(sent?.length > 0 && saved.equals(sent), "the saved file differs from the agent's archive");
    const listing = execFileSync('unzip', ['-Z1', await download.path()], { encoding: 'utf8' });
    assert.deepEqual(listing.trim().split('\n').sort(), ['config.json', 'logs/agent.log', 'manifest.json', 'state.json']);
    await page.getByRole('button', { name: 'Exportar ZIP' }).waitFor();
    await page.close();
  });

  it('purges the delivered series only after the confirmation, then tells how many', async () => {
    const series = (uid, state) => ({ series_uid: uid, state, patient_name: 'TEST^PURGE' });
    await post('/sim/series', {
      replace: true,
      items: [series('1.2.3.1', 'DELIVERED'), series('1.2.3.2', 'DELIVERED'), series('1.2.3.3', 'DELIVERY_FAILED')],
    });
    const delivered = async () => (await agent.call('/series?state=DELIVERED')).total;
    assert.equal(await delivered(), 2);

    const page = await openPage(env.browser.context, `${PAGE_URL}#/diagnostics`, { token: agent.token });
    const dialogs = [];
    let answer = 'dismiss';
    page.on('dialog', (dialog) => {
      dialogs.push([dialog.type(), dialog.message()]);
      void (dialog.type() === 'confirm' && answer === 'dismiss' ? dialog.dismiss() : dialog.accept());
    });
    const purge = page.getByRole('button', { name: 'Limpar Spool' });

    await purge.click();
    await page.waitForTimeout(500);
    assert.deepEqual(dialogs, [['confirm', 'Remover todas as séries entregues do spool? Esta ação não pode ser desfeita.']]);
    assert.equal(await delivered(), 2);

    answer = 'accept';
    await purge.click();
    await eventually(async () => dialogs.length === 3, { what: 'the message box' });
    assert.deepEqual(dialogs.at(-1), ['alert', '2 séries removidas']);
    assert.equal(await delivered(), 0);
    assert.equal((await agent.call('/series?state=DELIVERY_FAILED')).total, 1);
    await page.close();
  });
});
