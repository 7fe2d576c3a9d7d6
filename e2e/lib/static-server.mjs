// Serves the built page (dist/) the way the dev server address is used in the tests:
// 127.0.0.1:1420, unknown paths answered with index.html.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { distDir } from './paths.mjs';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function serveDist({ port = 1420, root = distDir } = {}) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (rel === '' || rel.includes('..')) rel = 'index.html';
    let body;
    try {
      body = await readFile(path.join(root, rel));
    } catch {
      rel = 'index.html';
      body = await readFile(path.join(root, rel));
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(rel)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve(undefined))),
  };
}

/** A throwaway HTTP server on a given port answering every request with the given handler. */
export async function serveStub(port, handler) {
  const server = http.createServer(handler);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return { close: () => new Promise((resolve) => server.close(() => resolve(undefined))) };
}
