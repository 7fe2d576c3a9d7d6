// What axe cannot see, checked with the keyboard alone and in the browser's accessibility tree:
// the series rows open the detail from the keyboard and say so, done pipeline steps are told
// apart in words, and after Save or Reset the focus lands on the notice that tells the result.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
let agent;

const SERIES = [
  { series_uid: '2.25.10', state: 'PROCESSING', modality: 'CT', description: 'Head and neck', patient_name: 'Carla Dias' },
  { series_uid: '2.25.20', state: 'DELIVERED', modality: 'MR', description: 'Pelvis T2', patient_name: 'Bruno Lima' },
];

before(async () => {
  agent = await startAgent({ port: 19400, args: ['--speed', '0'] });
  await agent.call('/sim/series', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ replace: true, items: SERIES }),
  });
});
after(async () => {
  await agent?.dispose();
});

/** The accessibility tree's node for the element that has the keyboard focus. */
async function focusedNode(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false });
    const node = nodes.find((n) => !n.ignored) ?? nodes[0];
    const property = (name) => node.properties?.find((p) => p.name === name)?.value.value;
    return { role: node.role?.value, name: node.name?.value, description: node.description?.value, expanded: property('expanded') };
  } finally {
    await cdp.detach();
  }
}

/** Presses `key` until the focused node satisfies `wanted`; fails after `limit` presses. */
async function pressUntil(page, key, wanted, limit = 40) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(key);
    const node = await focusedNode(page);
    if (wanted(node)) return node;
  }
  throw new Error(`no focus stop matched after ${limit} presses of ${key}`);
}

describe('the series table from the keyboard', () => {
  it('a row is a button named by its series that opens and closes the detail with Enter and Space', async () => {
    const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token });
    await page.getByRole('button', { name: 'Head and neck' }).waitFor();

    const row = await pressUntil(page, 'Tab', (n) => n.role === 'button' && n.name === 'Head and neck');
    assert.deepEqual(row, { role: 'button', name: 'Head and neck', description: 'Carla Dias Processing', expanded: false });

    await page.keyboard.press('Enter');
    const panel = page.getByRole('complementary', { name: 'Series Detail' });
    await panel.getByRole('heading', { name: 'Metadata' }).waitFor();
    assert.equal((await focusedNode(page)).expanded, true);

    // Done steps say so in words; the mark beside them is not read out.
    const steps = await panel.getByRole('list').first().ariaSnapshot();
    assert.deepEqual(steps.split('\n').filter((line) => line.includes('listitem')).map((line) => line.trim()), [
      '- listitem: Discovered (done)',
      '- listitem: Uploading (done)',
      '- listitem: Uploaded (done)',
      '- listitem: Processing (done)',
      '- listitem: Ready to Deliver (pending)',
      '- listitem: Delivering (pending)',
      '- listitem: Delivered (pending)',
    ]);

    await page.keyboard.press('Space');
    await panel.waitFor({ state: 'detached' });
    assert.equal((await focusedNode(page)).expanded, false);

    // The next row is the next stop.
    await pressUntil(page, 'Tab', (n) => n.role === 'button' && n.name === 'Pelvis T2', 1);
    await page.close();
  });
});

describe('the configuration page from the keyboard', () => {
  it('after Save, and after Reset, the focus is on the notice that tells the result', async () => {
    const page = await openPage(env.browser.context, `${PAGE_URL}#/configuration`, { token: agent.token });
    const field = page.locator('#folder-path-0');
    await field.waitFor();

    for (const [button, notice] of [
      ['Salvar', 'Configurações salvas'],
      ['Restaurar Padrões', 'Alterações não salvas descartadas.'],
    ]) {
      await pressUntil(page, 'Tab', (n) => n.role === 'textbox' && n.name?.startsWith('Caminho'));
      await page.keyboard.type('/more');
      await pressUntil(page, 'Shift+Tab', (n) => n.role === 'button' && n.name === button);
      await page.keyboard.press('Enter');
      await page.getByText(notice).waitFor();
      await eventually(async () => {
        const node = await focusedNode(page);
        return node.role === 'status' && (await page.evaluate(() => document.activeElement?.textContent ?? '')).includes(notice);
      }, { what: `the focus on "${notice}"` });
      assert.equal(await page.evaluate(() => document.activeElement === document.body), false);
    }
    await page.close();
  });
});
