// The configuration page and the settings summary against the substitute agent: every field of
// every tab saved into the agent's stored file, refused saves that keep the edits, bad replies.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { startAgent } from '../lib/agent.mjs';
import { openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
let agent;
before(async () => {
  agent = await startAgent({ port: 19400 });
});
after(async () => {
  await agent?.dispose();
});

const storedText = () => readFile(path.join(agent.workDir, 'data', 'config.json'), 'utf8');
const stored = async () => JSON.parse(await storedText());
const json = (body) => ({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

async function openConfiguration() {
  const page = await openPage(env.browser.context, `${PAGE_URL}#/configuration`, { token: agent.token });
  await page.locator('#folder-path-0').waitFor();
  return page;
}

const tab = (page, name) => page.getByRole('tab', { name }).click();
const save = async (page) => {
  await page.getByRole('button', { name: 'Salvar', exact: true }).click();
};
const redNotice = (page) => page.locator('.cds--inline-notification--error');

// Each step is done on screen and written plainly on the expected document.
const fill = (id, value, apply) => ({ id, run: (page) => page.locator(`#${id}`).fill(value), apply });
// A switch is worked through its drawn track, as a pointer does.
const click = (id, apply) => ({ id, run: (page) => page.locator(`label[for="${id}"] .cds--toggle__switch`).click(), apply });
const button = (name, apply) => ({ id: name, run: (page) => page.getByRole('button', { name, exact: true }).click(), apply });

const STEPS = {
  Entradas: [
    fill('folder-path-0', '/Users/Shared/Velumo/Inbox/CT2 ', (d) => (d.inputs.watch_folders[0].path = '/Users/Shared/Velumo/Inbox/CT2 ')),
    click('folder-enabled-2', (d) => (d.inputs.watch_folders[2].enabled = !d.inputs.watch_folders[2].enabled)),
    click('folder-recursive-1', (d) => (d.inputs.watch_folders[1].recursive = !d.inputs.watch_folders[1].recursive)),
    click('folder-delete-0', (d) => (d.inputs.watch_folders[0].delete_after_upload = !d.inputs.watch_folders[0].delete_after_upload)),
    button('Adicionar Pasta', (d) => d.inputs.watch_folders.push({ path: '', enabled: true, recursive: false, delete_after_upload: false })),
    fill('folder-path-3', '/Volumes/New', (d) => (d.inputs.watch_folders[3].path = '/Volumes/New')),
    {
      id: 'remove folder 2',
      run: (page) => page.getByRole('button', { name: 'Remover Pasta' }).nth(1).click(),
      apply: (d) => d.inputs.watch_folders.splice(1, 1),
    },
    fill('scp-ae-title', 'VELUMO_2', (d) => (d.inputs.dicom_scp.ae_title = 'VELUMO_2')),
    fill('scp-port', '11117', (d) => (d.inputs.dicom_scp.port = 11117)),
    fill('scp-bind-addr', '127.0.0.1', (d) => (d.inputs.dicom_scp.bind_addr = '127.0.0.1')),
    fill('scp-allowlist', 'CT_SIM01, NEW_AE,', (d) => (d.inputs.dicom_scp.allowlist = ['CT_SIM01', 'NEW_AE'])),
    fill('scp-ip-allowlist', '', (d) => (d.inputs.dicom_scp.ip_allowlist = [])),
    click('scp-enabled', (d) => (d.inputs.dicom_scp.enabled = !d.inputs.dicom_scp.enabled)),
  ],
  Saídas: [
    { id: 'output-mode-tps', run: (page) => page.locator('label[for="output-mode-tps"]').click(), apply: (d) => (d.outputs.mode = 'tps_only') },
    fill('folder-out-path', '/Users/Shared/Velumo/RT', (d) => (d.outputs.folder.path = '/Users/Shared/Velumo/RT')),
    fill('folder-out-naming', '', (d) => (d.outputs.folder.naming_template = null)),
    click('folder-out-enabled', (d) => (d.outputs.folder.enabled = !d.outputs.folder.enabled)),
    fill('scu-name-0', 'Planning TPS A', (d) => (d.outputs.dicom_scu[0].name = 'Planning TPS A')),
    fill('scu-aet-0', 'TPS_A', (d) => (d.outputs.dicom_scu[0].ae_title = 'TPS_A')),
    fill('scu-host-0', '10.20.1.16', (d) => (d.outputs.dicom_scu[0].host = '10.20.1.16')),
    fill('scu-port-0', '105', (d) => (d.outputs.dicom_scu[0].port = 105)),
    fill('scu-calling-aet-1', 'VELUMO_C', (d) => (d.outputs.dicom_scu[1].calling_aet = 'VELUMO_C')),
    click('scu-enabled-2', (d) => (d.outputs.dicom_scu[2].enabled = !d.outputs.dicom_scu[2].enabled)),
    button('Adicionar Destino', (d) =>
      d.outputs.dicom_scu.push({ name: '', ae_title: '', host: '', port: 104, calling_aet: null, enabled: true }),
    ),
    fill('scu-aet-3', 'NEW_TPS', (d) => (d.outputs.dicom_scu[3].ae_title = 'NEW_TPS')),
    fill('scu-host-3', 'new-tps.local', (d) => (d.outputs.dicom_scu[3].host = 'new-tps.local')),
    {
      id: 'remove destination 2',
      run: (page) => page.getByRole('button', { name: 'Remover Destino' }).nth(1).click(),
      apply: (d) => d.outputs.dicom_scu.splice(1, 1),
    },
  ],
  // The authentication panel's own fields, edited into the page's working copy.
  Autenticação: [
    fill('auth-keycloak-url', 'https://id2.velumo.example', (d) => (d.auth.keycloak_url = 'https://id2.velumo.example')),
    fill('auth-realm', 'velumo-2', (d) => (d.auth.realm = 'velumo-2')),
    fill('auth-client-id', 'desk-2', (d) => (d.auth.client_id = 'desk-2')),
  ],
  Avançado: [
    fill('cloud-api-base', 'https://cloud2.velumo.example', (d) => (d.cloud.api_base_url = 'https://cloud2.velumo.example')),
    fill('cloud-upload-endpoint', 'https://upload2.velumo.example', (d) => (d.cloud.upload_endpoint = 'https://upload2.velumo.example')),
    fill('cloud-dicomweb-base', '   ', (d) => (d.cloud.dicomweb_base = null)),
    fill('behavior-idle-timeout', '120', (d) => (d.behavior.series_idle_timeout_seconds = 120)),
    fill('behavior-max-files', '250', (d) => (d.behavior.max_files_per_chunk = 250)),
    fill('behavior-poll-interval', '45', (d) => (d.behavior.poll_interval_secs = 45)),
    click('sync-enabled', (d) => (d.sync.enabled = !d.sync.enabled)),
    click('sync-auto-deliver', (d) => (d.sync.auto_deliver = !d.sync.auto_deliver)),
    fill('sync-backfill-limit', '200', (d) => (d.sync.backfill_limit = 200)),
    fill('sync-window-days', '60', (d) => (d.sync.backfill_window_days = 60)),
    fill('sync-poll-interval', '600', (d) => (d.sync.poll_interval_secs = 600)),
    fill('delivery-retry-window', '172800', (d) => (d.delivery.retry_window_secs = 172800)),
    fill('delivery-rediscovery-interval', '7200', (d) => (d.delivery.rediscovery_interval_secs = 7200)),
    fill('delivery-backoff-initial', '60', (d) => (d.delivery.backoff_initial_secs = 60)),
    fill('delivery-backoff-max', '3600', (d) => (d.delivery.backoff_max_secs = 3600)),
    fill('delivery-max-real-failures', '8', (d) => (d.delivery.max_real_failures = 8)),
  ],
};

describe('configuration page', () => {
  it('saves a change to every field of every tab; the stored file holds exactly those changes and the summary shows them', async () => {
    const before = await stored();
    const expected = structuredClone(before);
    const page = await openConfiguration();
    for (const [name, steps] of Object.entries(STEPS)) {
      await tab(page, name);
      for (const step of steps) {
        await step.run(page);
        step.apply(expected);
      }
    }
    await save(page);
    await page.getByText('Configurações salvas').waitFor();
    const after = await stored();
    assert.deepEqual(after, expected);
    // Members the dashboard does not know came back as they were.
    assert.deepEqual(after.storage, before.storage);
    assert.equal(after.log_level, before.log_level);
    // The form now shows the document as re-read from the agent.
    assert.equal(await page.getByRole('button', { name: 'Salvar', exact: true }).isDisabled(), true);
    await tab(page, 'Entradas');
    assert.equal(await page.locator('#scp-allowlist').inputValue(), 'CT_SIM01, NEW_AE');

    await page.goto(`${PAGE_URL}#/settings`);
    const main = page.getByRole('main');
    await main.getByText('https://cloud2.velumo.example').waitFor();
    for (const text of ['/Volumes/New', 'Somente TPS (DICOM SCU)', 'new-tps.local', 'VELUMO_2', '11117', '120s', '45s']) {
      assert.equal(await main.getByText(text, { exact: true }).count(), 1, text);
    }
    await page.close();
  });

  it('a refused save sends nothing and keeps the edits; a failed one shows the agent\'s text and keeps them too', async () => {
    const before = await storedText();
    const page = await openConfiguration();
    await page.locator('#folder-path-0').fill('   ');
    await save(page);
    await eventually(async () => (await redNotice(page).textContent())?.includes('Pasta 1 tem caminho vazio.'), { what: 'rule message' });
    assert.equal(await storedText(), before);
    assert.equal(await page.locator('#folder-path-0').inputValue(), '   ');

    await page.locator('#folder-path-0').fill('/in/fixed');
    await agent.call('/sim/faults', json({ rules: [{ method: 'POST', path: '/config', status: 507, body: 'Disk full on the agent' }] }));
    try {
      await save(page);
      await eventually(async () => (await redNotice(page).textContent())?.includes('Disk full on the agent'), { what: 'failure text' });
    } finally {
      await agent.call('/sim/faults', json({ rules: [] }));
    }
    assert.equal(await storedText(), before);
    assert.equal(await page.locator('#folder-path-0').inputValue(), '/in/fixed');
    assert.equal(await page.getByRole('button', { name: 'Salvar', exact: true }).isEnabled(), true);

    // Leaving with the edit asks first (the host's native dialog); staying keeps it.
    page.once('dialog', (dialog) => dialog.dismiss());
    await page.getByRole('link', { name: 'Logs' }).click();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#folder-path-0').inputValue(), '/in/fixed');
    await page.close();
  });

  it('a reply that is not a configuration shows an error and nothing is posted back', async () => {
    const before = await storedText();
    await agent.call('/sim/faults', json({ rules: [{ method: 'GET', path: '/config', status: 200, body: '[1, 2]', content_type: 'application/json' }] }));
    try {
      const page = await openPage(env.browser.context, `${PAGE_URL}#/configuration`, { token: agent.token });
      await page.getByText('Falha ao carregar a configuração').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Salvar', exact: true }).count(), 0);
      await page.goto(`${PAGE_URL}#/settings`);
      await page.getByText('Erro: Falha ao carregar a configuração: A configuração do serviço não é um objeto JSON.').waitFor();
      await page.close();
    } finally {
      await agent.call('/sim/faults', json({ rules: [] }));
    }
    assert.equal(await storedText(), before);
  });
});
