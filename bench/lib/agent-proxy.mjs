// A recording relay in front of the substitute agent: it takes the first free port of the
// agent's range, so the page finds it as it would find the agent, notes the time and headers of
// every request, and passes each one through to the agent on its own port (Host header aside).
import http from 'node:http';

export async function startAgentProxy({ ports, upstreamPort }) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, path: req.url, headers: req.headers, at: performance.now() });
    const upstream = http.request(
      // The agent refuses a Host header that does not name its own listener.
      { host: '127.0.0.1', port: upstreamPort, method: req.method, path: req.url,
        headers: { ...req.headers, host: `127.0.0.1:${upstreamPort}` } },
      (reply) => {
        res.writeHead(reply.statusCode ?? 502, reply.headers);
        reply.pipe(res);
      },
    );
    upstream.on('error', (error) => {
      if (!res.headersSent) res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end(`relay: ${error.message}`);
    });
    req.pipe(upstream);
  });
  for (const port of ports) {
    const ok = await new Promise((resolve) => {
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => resolve(true));
    });
    if (ok) {
      server.removeAllListeners('error');
      const stop = () => new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections(); // the page's keep-alive connections would hold it open
      });
      return { port, requests, stop };
    }
  }
  throw new Error(`no free port among ${ports.join(', ')}`);
}
