// Which agent the page talks to, and whether its requests carry the token.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { openPage } from '../lib/browser.mjs';
import { serveStub } from '../lib/static-server.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();

/** Records every request the page sends to the loopback agent range, with its headers. */
function recordAgentRequests(page) {
  const seen = [];
  page.on('request', async (request) => {
    const url = new URL(request.url());
    if (url.hostname !== '127.0.0.1' || url.port === '1420') return;
    if (request.method() === 'OPTIONS') return;
    // A request still in flight when the page closes has no headers to read any more.
    const headers = await request.allHeaders().catch(() => null);
    if (headers) seen.push({ port: Number(url.port), path: url.pathname, headers });
  });
  return seen;
}

/** The port the page settled on: where its token-protected polls go. */
async function chosenPort(seen) {
  const hit = await eventually(() => seen.find((r) => r.path === '/auth/status'), {
    what: 'the first /auth/status request',
  });
  return hit.port;
}

async function withAgents(ports, run) {
  const agents = [];
  try {
    for (const port of ports) agents.push(await startAgent({ port }));
    await run(agents);
  } finally {
    for (const agent of agents) await agent.dispose();
  }
}

describe('agent locator', () => {
  const cases = [
    { name: 'an agent on 19403 alone is found past three closed ports', agents: [19403], expected: 19403 },
    { name: 'of two agents, the lower port wins', agents: [19405, 19401], expected: 19401 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      await withAgents(c.agents, async () => {
        const page = await env.browser.context.newPage();
        const seen = recordAgentRequests(page);
        await page.goto(PAGE_URL);
        assert.equal(await chosenPort(seen), c.expected);
        // Every later request goes to the same address.
        await eventually(() => seen.some((r) => r.path === '/config'), { what: '/config' });
        const others = seen.filter((r) => r.path !== '/health' && r.port !== c.expected);
        assert.deepEqual(others, []);
        await page.close();
      });
    });
  }

  it('skips a program on 19400 that answers /health with 404', async () => {
    const stub = await serveStub(19400, (req, res) => {
      res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
      res.end('no such thing');
    });
    try {
      await withAgents([19402], async () => {
        const page = await env.browser.context.newPage();
        const seen = recordAgentRequests(page);
        await page.goto(PAGE_URL);
        assert.equal(await chosenPort(seen), 19402);
        assert.ok(seen.some((r) => r.port === 19400 && r.path === '/health'), '19400 was probed first');
        await page.close();
      });
    } finally {
      await stub.close();
    }
  });
});

describe('token header', () => {
  it('is sent once the host bridge handed the token, and never on the probe', async () => {
    await withAgents([19400], async ([agent]) => {
      const page = await env.browser.context.newPage();
      const seen = recordAgentRequests(page);
      await page.addInitScript((token) => {
        Object.defineProperty(window, '__VELUMO_HOST__', {
          value: Object.freeze({ invoke: (cmd) => (cmd === 'get_ipc_token' ? Promise.resolve(token) : Promise.reject('no')) }),
        });
      }, agent.token);
      await page.goto(PAGE_URL);
      // The header's account tag needs a token-protected reply: its presence proves the token.
      await page.getByText('Não Autenticado').waitFor();
      const probe = seen.find((r) => r.path === '/health');
      assert.equal(probe.headers['x-ipc-token'], undefined, 'the locator probe carries no token');
      const authorised = seen.filter((r) => r.headers['x-ipc-token'] === agent.token);
      assert.ok(authorised.some((r) => r.path === '/auth/status'));
      assert.ok(seen.every((r) => r.headers['x-ipc-token'] === undefined || r.headers['x-ipc-token'] === agent.token));
      await page.close();
    });
  });

  it('is never sent when the page runs without the host bridge', async () => {
    await withAgents([19400], async () => {
      const page = await openPage(env.browser.context, PAGE_URL);
      const seen = recordAgentRequests(page);
      await page.reload();
      await eventually(() => seen.filter((r) => r.path === '/auth/status').length >= 1, { what: 'auth poll' });
      await eventually(() => seen.some((r) => r.path === '/config'), { what: 'config load' });
      assert.deepEqual(
        seen.filter((r) => 'x-ipc-token' in r.headers).map((r) => r.path),
        [],
      );
      // The agent refuses the unauthenticated status poll, so no account tag appears.
      assert.equal(await page.locator('header .cds--tag').count(), 1);
      await page.close();
    });
  });
});
