// The dashboard and the discovered page against the substitute agent: live tiles and chart,
// the pipeline controls, a failed series retried from its detail panel, and a discovered
// RTSTRUCT delivered (or refused) after the patient is confirmed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { seriousViolations } from '../lib/axe.mjs';
import { launchBrowser, openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
let agent;

const post = (route, body) =>
  agent.call(route, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

const SERIES = [
  { series_uid: '2.25.100', state: 'DELIVERED', modality: 'CT', description: 'Thorax planning', patient_name: 'Ana Souza',
    deliveries: [{ delivery_type: 'folder', destination: '/out', sop_uid: '2.25.100.900.1', status: 'completed' }] },
  { series_uid: '2.25.200', state: 'UPLOAD_FAILED', modality: 'MR', description: 'Pelvis T2', patient_name: 'Bruno Lima',
    error_message: 'Upload rejected by the cloud: 413 payload too large' },
  { series_uid: '2.25.300', state: 'PROCESSING', modality: 'CT', description: 'Head and neck', patient_name: 'Carla Dias' },
  { series_uid: '2.25.400', state: 'DISCOVERED', modality: 'PT', description: 'PSMA whole body', patient_name: 'Davi Rocha' },
];
const DISCOVERED = [
  { series_uid: '2.25.900', patient_id: 'P-900', patient_name: 'Elisa Prado', accession_number: 'ACC900',
    study_date: '20240301', study_uid: '1.2.840.900', updated_at: '2024-03-01T10:00:00Z' },
  { series_uid: '2.25.901', patient_id: 'P-901', patient_name: 'Fábio Nunes', study_uid: '1.2.840.901' },
];

async function arrange() {
  await post('/sim/faults', { rules: [] });
  await post('/sim/series', { replace: true, items: SERIES });
  await post('/sim/discovered', { replace: true, items: DISCOVERED });
  const clock = await agent.call('/sim/clock');
  if (clock.pipeline_paused) await agent.call('/actions/resume', { method: 'POST' });
}

before(async () => {
  // The clock stands still: only the tests change the pipeline.
  agent = await startAgent({ port: 19400, scenario: 'demo', args: ['--speed', '0'] });
});
after(async () => {
  await agent?.dispose();
});

async function dashboard(context = env.browser.context) {
  const page = await openPage(context, PAGE_URL, { token: agent.token });
  await page.locator('.status-tile').first().waitFor();
  return page;
}

/** Tiles as "LABEL=value", labels as the page styles them (upper case). */
const tiles = (page) =>
  page.$$eval('.status-tile', (all) =>
    all.map((t) => `${t.querySelector('.tile-label').innerText}=${t.querySelector('.tile-value').textContent}`),
  );
const legend = (page) =>
  page.$$eval('.legend-item', (all) =>
    all.map((i) => `${i.querySelector('.legend-label').textContent}=${i.querySelector('.legend-count').textContent}`),
  );
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const rowOf = (page, text) => page.locator('tr.series-row', { hasText: text });
const deliverButton = (page, patientId) =>
  page.locator('tbody tr', { hasText: patientId }).getByRole('button', { name: 'Entregar' });
const modal = (page) => page.locator('.cds--modal.is-visible');

describe('dashboard', () => {
  it('tiles, chart and table follow the pipeline', async () => {
    await arrange();
    const { errors_24h: errors } = await agent.call('/status/summary');
    const page = await dashboard();
    const expected = ['TOTAL DE SÉRIES=4', 'DESCOBERTOS=1', 'PROCESSANDO=1', 'CONCLUÍDOS=1', 'FALHAS=1', `ERROS (24H)=${errors}`];
    await eventually(async () => same(await tiles(page), expected), { what: `tiles ${expected}` });
    assert.deepEqual(await legend(page), [
      'Discovered=1', 'Processing=1', 'Delivered=1', 'Upload Failed=1',
    ]);
    assert.equal(await page.locator('.chart-center-value').textContent(), '4');
    assert.equal(await page.locator('tr.series-row').count(), 4);

    // The agent finishes a series: every part of the page shows it within a poll.
    await post('/sim/series', { items: [{ series_uid: '2.25.300', state: 'DELIVERED' }] });
    await eventually(async () => (await tiles(page)).includes('CONCLUÍDOS=2'), { what: 'two completed', timeout: 12000 });
    await eventually(async () => (await legend(page)).includes('Delivered=2'), { what: 'legend follows', timeout: 12000 });
    await eventually(async () => (await rowOf(page, 'Head and neck').textContent()).includes('Delivered'), {
      what: 'row follows',
      timeout: 12000,
    });
    await page.close();
  });

  it('pauses and resumes the pipeline, and rescans', async () => {
    await arrange();
    const page = await dashboard();
    await page.getByRole('button', { name: 'Desabilitar' }).click();
    await eventually(async () => (await tiles(page)).includes('PIPELINE=PAUSADO'), { what: 'paused tile', timeout: 12000 });
    assert.equal((await agent.call('/sim/clock')).pipeline_paused, true);
    await page.getByRole('button', { name: 'Habilitar' }).click();
    await eventually(async () => !(await tiles(page)).includes('PIPELINE=PAUSADO'), { what: 'running again', timeout: 12000 });
    assert.equal((await agent.call('/sim/clock')).pipeline_paused, false);

    // The demo's watch folders always hold something new.
    await page.getByRole('button', { name: 'Rescan' }).click();
    await eventually(async () => !(await tiles(page)).includes('TOTAL DE SÉRIES=4'), { what: 'new series', timeout: 12000 });

    // A refused rescan says why, next to the controls.
    await post('/sim/faults', { rules: [{ method: 'POST', path: '/actions/rescan', status: 503, body: 'Watch folder /in is offline' }] });
    await page.getByRole('button', { name: 'Rescan' }).click();
    const notice = page.locator('.dashboard-action-errors .cds--inline-notification');
    await notice.waitFor();
    assert.match(await notice.textContent(), /Watch folder \/in is offline/);
    assert.equal(await page.getByRole('button', { name: 'Rescan' }).isEnabled(), true);
    await notice.getByRole('button').click();
    await notice.waitFor({ state: 'detached' });
    await page.close();
  });

  it('a selected failed series opens in the panel and is retried from there', async () => {
    await arrange();
    const page = await dashboard();
    const messages = [];
    page.on('dialog', (dialog) => {
      messages.push(dialog.message());
      void dialog.accept();
    });
    await rowOf(page, 'Pelvis T2').click();
    const panel = page.getByRole('complementary', { name: 'Series Detail' });
    await panel.getByText('Upload rejected by the cloud: 413 payload too large').waitFor();
    assert.equal(await panel.locator('.detail-grid .cds--tag--red').textContent(), 'Upload Failed');
    await panel.getByRole('button', { name: 'Retry This Series' }).click();
    await eventually(() => messages.includes('Retry queued'), { what: 'the message box' });
    // The table shows the re-queued series with its next poll; the panel is not read again.
    await eventually(async () => (await rowOf(page, 'Pelvis T2').textContent()).includes('Discovered'), {
      what: 'series re-queued',
      timeout: 12000,
    });
    assert.equal(await panel.locator('.detail-grid .cds--tag').textContent(), 'Upload Failed');

    // The same row again closes the panel.
    await rowOf(page, 'Pelvis T2').click();
    await panel.waitFor({ state: 'detached' });

    // Bulk retry, with the count the agent reports.
    await post('/sim/series', { items: [{ series_uid: '2.25.300', state: 'PROCESSING_FAILED' }] });
    await page.getByRole('button', { name: 'Retentar Falhas' }).click();
    await eventually(() => messages.includes('Retentativa agendada (1)'), { what: 'bulk retry message' });
    await page.close();
  });
});

describe('discovered RTSTRUCTs', () => {
  it('delivers an item after the patient is confirmed', async () => {
    await arrange();
    const page = await openPage(env.browser.context, `${PAGE_URL}#/discovered`, { token: agent.token });
    await deliverButton(page, 'P-900').click();
    const dialog = modal(page);
    await dialog.waitFor();
    assert.match(await dialog.locator('.confirm-patient').innerText(), /ID do paciente: P-900\s+Nome do paciente: Elisa Prado/);
    await dialog.getByRole('button', { name: 'Confirmar e entregar' }).click();
    await page.getByText('Entrega enfileirada.').waitFor();
    await dialog.waitFor({ state: 'detached' });
    // The agent takes the item out of its cache; the page reads the list again at once.
    await page.locator('tbody tr', { hasText: 'P-900' }).waitFor({ state: 'detached', timeout: 3000 });
    const left = await agent.call('/discovered?limit=100');
    assert.deepEqual(left.items.map((i) => i.series_uid), ['2.25.901']);
    await page.close();
  });

  it('a refused delivery keeps the dialog open with the reason; the keyboard stays inside it', async () => {
    await arrange();
    await post('/sim/faults', {
      rules: [{ method: 'POST', path: '/actions/deliver-discovered/2.25.901', status: 409, body: 'Destination TPS_MAIN is offline' }],
    });
    const page = await openPage(env.browser.context, `${PAGE_URL}#/discovered`, { token: agent.token });
    const launcher = deliverButton(page, 'P-901');
    await launcher.focus();
    await page.keyboard.press('Enter');
    const dialog = modal(page);
    await dialog.waitFor();
    // Confirmed from the keyboard: Cancel has the focus first, the confirm button is next.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await dialog.getByText('Destination TPS_MAIN is offline').waitFor();
    assert.equal(await dialog.isVisible(), true);
    await eventually(
      () => dialog.getByRole('button', { name: 'Confirmar e entregar' }).evaluate((b) => b === document.activeElement),
      { what: 'focus back on the confirm button' },
    );
    assert.equal(await page.getByText('Entrega enfileirada.').count(), 0);

    // Tab cycles among the dialog's own controls.
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('.cds--modal-container'))), true);
    }
    await page.keyboard.press('Escape');
    await eventually(async () => !(await modal(page).count()), { what: 'dialog closed' });
    await eventually(() => launcher.evaluate((b) => b === document.activeElement), { what: 'focus back on Deliver' });
    assert.deepEqual((await agent.call('/discovered?limit=100')).items.map((i) => i.series_uid).sort(), ['2.25.900', '2.25.901']);
    await page.close();
  });
});

describe('accessibility with the panel and the dialog open', () => {
  for (const colorScheme of ['light', 'dark']) {
    it(`${colorScheme} theme`, async () => {
      await arrange();
      const browser = await launchBrowser({ colorScheme });
      try {
        const page = await dashboard(browser.context);
        const problems = [];
        // axe judges contrast only on screen: each part of the panel is brought into view in turn.
        const check = async (what, part) => {
          await page.locator(part).scrollIntoViewIfNeeded();
          for (const line of await seriousViolations(page)) problems.push(`${what}: ${line}`);
        };
        await rowOf(page, 'Head and neck').click();
        await page.locator('.progress-steps').waitFor();
        await check('panel of a series in progress', '.progress-steps');
        await rowOf(page, 'Pelvis T2').click();
        await page.getByRole('button', { name: 'Retry This Series' }).waitFor();
        await check('panel of a failed series', '.detail-panel .cds--inline-notification');
        await page.goto(`${PAGE_URL}#/discovered`);
        await deliverButton(page, 'P-900').click();
        await modal(page).waitFor();
        await page.waitForTimeout(300);
        await check('delivery dialog', '.cds--modal.is-visible .confirm-patient');
        assert.deepEqual(problems, []);
      } finally {
        await browser.close();
      }
    });
  }
});
