// A small client of WebKitGTK's remote inspector (the web process serves it when the program is
// started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>): evaluates script in the page and
// runs other inspector commands, for benchmarks that watch the real window from outside.
import { waitFor } from '../../e2e/window/lib/harness.mjs';

export async function connectInspector(port, { timeout = 60000 } = {}) {
  // The target list is a page whose Inspect button names the socket of each page.
  const socketPath = await waitFor('the remote inspector\'s page target', async () => {
    try {
      const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      return /\/socket\/\d+\/\d+\/WebPage/.exec(html)?.[0] ?? null;
    } catch {
      return null;
    }
  }, { timeout, interval: 250 });
  const ws = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
  let target = null;
  let nextId = 0;
  const pending = new Map();
  const listeners = new Set();
  ws.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page') {
      target = message.params.targetInfo.targetId;
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(message.params.message);
      if (inner.method) for (const listener of listeners) listener(inner.method, inner.params);
      const waiter = pending.get(inner.id);
      if (waiter) {
        pending.delete(inner.id);
        if (inner.error) waiter.reject(new Error(`${waiter.method}: ${inner.error.message}`));
        else waiter.resolve(inner.result);
      }
    }
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error(`cannot open the inspector socket ${socketPath}`));
  });
  await waitFor('the page target', () => target, { timeout: 10000, interval: 50 });

  // A page held by a native dialog answers nothing: fail instead of waiting for ever.
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = ++nextId;
    const timer = setTimeout(() => {
      pending.delete(id);
      reject(new Error(`${method}: no answer from the page in 60 s`));
    }, 60000);
    pending.set(id, {
      resolve: (v) => { clearTimeout(timer); resolve(v); },
      reject: (e) => { clearTimeout(timer); reject(e); },
      method,
    });
    ws.send(JSON.stringify({
      id,
      method: 'Target.sendMessageToTarget',
      params: { targetId: target, message: JSON.stringify({ id, method, params }) },
    }));
  });

  return {
    send,
    /** Calls `listener(method, params)` for every event the page's inspector sends; returns the off switch. */
    onEvent(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** The value of an expression (awaited when it is a promise), as JSON. */
    async evaluate(expression) {
      const reply = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
      if (reply.wasThrown) throw new Error(`page script failed: ${JSON.stringify(reply.result)}`);
      return reply.result.value;
    },
    close: () => ws.close(),
  };
}
