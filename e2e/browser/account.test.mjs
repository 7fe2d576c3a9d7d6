// The sign-in page against the substitute agent: a whole device sign-in, and the QR code
// decoded back to the address by a real decoder (zbarimg) from a screenshot.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startAgent } from '../lib/agent.mjs';
import { seriousViolations } from '../lib/axe.mjs';
import { openPage } from '../lib/browser.mjs';
import { PAGE_URL, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
let agent;
let shots;
before(async () => {
  agent = await startAgent({ port: 19400 });
  shots = await mkdtemp(path.join(tmpdir(), 'velumo-qr-'));
});
after(async () => {
  await agent?.dispose();
  await rm(shots, { recursive: true, force: true });
});

const post = (route, body) =>
  agent.call(route, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) });

async function setKeycloakUrl(url) {
  const config = await agent.call('/config');
  config.auth.keycloak_url = url;
  await post('/config', config);
}

/** Presses Log In and returns the agent's start reply as the page received it. */
async function startSignIn(page) {
  const started = page.waitForResponse((r) => r.url().endsWith('/auth/device/start'));
  await page.getByRole('button', { name: 'Entrar' }).click();
  const reply = await (await started).json();
  await page.getByTestId('device-flow-qr').locator('svg').waitFor();
  return reply;
}

// The symbol carries the address's UTF-8 bytes without an ECI designator, as the encoding
// rules ask. zbar would guess a character set for such bytes (and may pick Big5), so the
// bytes are taken as they are (-Sbinary) and read as UTF-8 here.
function decode(file) {
  const bytes = execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', file], { stdio: ['ignore', 'pipe', 'pipe'] });
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes).replace(/\n$/, '');
}

describe('device sign-in', () => {
  it('signs the agent in and out: start, approval at the identity provider, account, Log Out', async () => {
    await post('/sim/auth', { authenticated: false, email: null, hospital_id: null, expires_at: null, device_status: 'IDLE' });
    const page = await openPage(env.browser.context, `${PAGE_URL}#/auth`, { token: agent.token });
    const main = page.getByRole('main');
    await main.getByText('Não Autenticado').waitFor();
    const reply = await startSignIn(page);
    await main.getByText(reply.user_code).waitFor();
    await main.getByText(reply.verification_uri, { exact: true }).waitFor();
    await main.getByText('Aguardando autenticação...').waitFor();
    // The flow tile in both themes (the QR code's holder stays white in the dark one).
    for (let theme = 0; theme < 2; theme++) {
      assert.deepEqual(await seriousViolations(page), []);
      await page.getByRole('button', { name: 'Alternar tema' }).click();
    }

    // The open-browser button hands the complete address to a new browsing context.
    await env.browser.context.route('https://id.velumo.example/**', (route) =>
      route.fulfill({ status: 200, contentType: 'text/plain', body: 'identity provider' }),
    );
    const popupPromise = env.browser.context.waitForEvent('page');
    await main.getByRole('button', { name: 'Abrir navegador' }).click();
    const popup = await popupPromise;
    await popup.waitForLoadState();
    assert.equal(popup.url(), reply.verification_uri_complete);
    await popup.close();

    await post('/sim/approve');
    // The next device status poll (every 5 s) ends the flow, and the account is read at once.
    await main.getByText('Autenticado', { exact: true }).waitFor({ timeout: 12000 });
    assert.equal(await main.getByTestId('device-flow-qr').count(), 0);
    const { email, hospital_id: hospitalId } = await agent.call('/auth/status');
    await main.getByText(email).waitFor();
    await main.getByText(hospitalId).waitFor();

    await main.getByRole('button', { name: 'Sair' }).click();
    await main.getByRole('button', { name: 'Entrar' }).waitFor();
    assert.equal((await agent.call('/auth/status')).authenticated, false);
    await page.close();
  });
});

describe('QR code', () => {
  for (const [name, base, [shortest, longest]] of [
    ['a short address', 'https://id.velumo.example', [40, 80]],
    ['an address near 300 characters', `https://login.hospital-santa-clara.example/auth/${'tenant-radioterapia/'.repeat(11)}x`, [280, 320]],
    ['an address with non-ASCII characters', 'https://identidade.são-josé.example/autenticação', [60, 100]],
  ]) {
    it(`decodes back to exactly ${name}`, async () => {
      await setKeycloakUrl(base);
      const page = await openPage(env.browser.context, `${PAGE_URL}#/auth`, { token: agent.token });
      await page.getByRole('button', { name: 'Entrar' }).waitFor();
      const { verification_uri_complete: address } = await startSignIn(page);
      assert.ok(address.startsWith(base), address);
      assert.ok(address.length >= shortest && address.length <= longest, `${address.length} characters`);
      const file = path.join(shots, `${name.replace(/\W+/g, '-')}.png`);
      await page.getByTestId('device-flow-qr').screenshot({ path: file });
      assert.equal(decode(file), address);
      await page.close();
    });
  }
});
