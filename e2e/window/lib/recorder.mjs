// A tiny HTTP server that stands in for the agent and records what the page sends: every
// request with its headers and time, and the fixture page's step reports (POST /report).
import http from 'node:http';

// A page of another origin that tries the bridge both ways. The window must never load it (a
// navigation there goes to the browser); if it ever does, its report shows what it got.
const FOREIGN_PAGE = `<!doctype html><title>foreign</title><script>
(async () => {
  const attempt = async (call) => {
    try { return { ok: true, value: await call() }; } catch (e) { return { ok: false, value: String(e) }; }
  };
  const viaBridge = await attempt(() => window.__VELUMO_HOST__.invoke('get_ipc_token'));
  const direct = await attempt(() =>
    window.webkit.messageHandlers.velumoIpc.postMessage({ command: 'get_ipc_token', args: {} }));
  await fetch('/report', { method: 'POST', body: JSON.stringify({ step: 'foreign', viaBridge, direct }) });
})();
</script>`;

export async function startRecorder({ ports, health = { status: 'ok', version: '0.0.0-window-test' } }) {
  const requests = [];
  const reports = [];
  const allowed = new Set();
  const started = performance.now();
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      const entry = {
        method: req.method,
        path: req.url,
        headers: req.headers,
        at: performance.now(),
      };
      requests.push(entry);
      const origin = req.headers.origin;
      if (origin) {
        res.setHeader('Access-Control-Allow-Origin', origin);
        res.setHeader('Vary', 'Origin');
      }
      if (req.method === 'OPTIONS') {
        res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
        res.setHeader('Access-Control-Allow-Headers', 'Content-Type, X-IPC-Token');
        // As the substitute agent answers: the page need not ask again for ten minutes.
        res.setHeader('Access-Control-Max-Age', '600');
        res.writeHead(204).end();
        return;
      }
      if (req.method === 'POST' && req.url === '/report') {
        try {
          reports.push({ ...JSON.parse(body), at: entry.at });
        } catch {
          reports.push({ step: 'unparseable', body, at: entry.at });
        }
        res.writeHead(200, { 'Content-Type': 'text/plain' }).end('ok');
        return;
      }
      if (req.method === 'GET' && req.url.startsWith('/go/')) {
        // The page waits here until the test lets it take its next step.
        const step = decodeURIComponent(req.url.slice(4));
        res.writeHead(allowed.has(step) ? 200 : 404, { 'Content-Type': 'text/plain' }).end(step);
        return;
      }
      if (req.method === 'GET' && req.url === '/foreign') {
        res.writeHead(200, { 'Content-Type': 'text/html' }).end(FOREIGN_PAGE);
        return;
      }
      if (req.method === 'GET' && req.url === '/health') {
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(health));
        return;
      }
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not served by the window test recorder');
    });
  });

  const port = await listenOnFirstFree(server, ports);
  return {
    port,
    started,
    requests,
    reports,
    report: (step) => reports.find((r) => r.step === step),
    allow: (step) => allowed.add(step),
    stop: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

async function listenOnFirstFree(server, ports) {
  for (const port of ports) {
    const ok = await new Promise((resolve) => {
      const onError = () => resolve(false);
      server.once('error', onError);
      server.listen(port, '127.0.0.1', () => {
        server.off('error', onError);
        resolve(true);
      });
    });
    if (ok) return port;
  }
  throw new Error(`no free port among ${ports.join(', ')}`);
}
