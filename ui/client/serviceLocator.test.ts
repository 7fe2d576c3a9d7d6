import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// How a fake port behaves: a status answered at once, a refused connection,
// or a reply that comes only after the probe's 300 ms.
type Port = number | 'refused' | 'slow';

function fakeAgents(ports: Record<number, Port>) {
  let inFlight = 0;
  let maxInFlight = 0;
  const fetchMock = vi.fn((url: string, init?: RequestInit) => {
    const port = Number(new URL(url).port);
    const behaviour = ports[port] ?? 'refused';
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    return new Promise<Response>((resolve, reject) => {
      const done = (fn: () => void) => {
        inFlight--;
        fn();
      };
      if (behaviour === 'refused') return done(() => reject(new TypeError('Failed to fetch')));
      if (typeof behaviour === 'number') return done(() => resolve(new Response(behaviour === 204 ? null : '{}', { status: behaviour })));
      const timer = setTimeout(() => done(() => resolve(new Response('{}'))), 500);
      init?.signal?.addEventListener('abort', () => {
        clearTimeout(timer);
        done(() => reject(new DOMException('aborted', 'AbortError')));
      });
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { fetchMock, maxInFlight: () => maxInFlight };
}

async function freshLocator() {
  vi.resetModules();
  return (await import('./serviceLocator')).ServiceLocator;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('ServiceLocator', () => {
  it.each<[string, Record<number, Port>, number, number]>([
    ['agent on 19403 only', { 19403: 200 }, 19403, 4],
    ['two agents: the lower port wins', { 19401: 200, 19405: 200 }, 19401, 2],
    ['a 404 on 19400 is skipped', { 19400: 404, 19402: 200 }, 19402, 3],
    ['any 2xx is taken', { 19400: 204 }, 19400, 1],
    ['a port answering after 300 ms is skipped', { 19400: 'slow', 19401: 200 }, 19401, 2],
    ['the last port of the range is probed', { 19410: 200 }, 19410, 11],
    ['nothing anywhere falls back to 19400', {}, 19400, 11],
    ['only slow or failing ports fall back to 19400', { 19400: 'slow', 19404: 500, 19410: 'slow' }, 19400, 11],
  ])('%s', async (_name, ports, expected, probes) => {
    const { fetchMock, maxInFlight } = fakeAgents(ports);
    const locate = await freshLocator();
    const found = locate();
    await vi.runAllTimersAsync();
    await expect(found).resolves.toBe(`http://127.0.0.1:${expected}`);
    expect(maxInFlight()).toBe(1);
    const probed = fetchMock.mock.calls.map(([url]) => url);
    expect(probed[0]).toBe('http://127.0.0.1:19400/health');
    expect(probed).toHaveLength(probes);
  });

  it('probes without the token or any other header', async () => {
    const { fetchMock } = fakeAgents({ 19400: 200 });
    const locate = await freshLocator();
    await locate();
    const init = fetchMock.mock.calls[0]?.[1];
    expect(init?.headers).toBeUndefined();
    expect(init?.signal).toBeInstanceOf(AbortSignal);
  });

  it('searches once: callers during and after the search share the result', async () => {
    const { fetchMock } = fakeAgents({ 19400: 'slow', 19402: 200 });
    const locate = await freshLocator();
    const first = locate();
    const second = locate();
    expect(second).toBe(first);
    await vi.runAllTimersAsync();
    await expect(first).resolves.toBe('http://127.0.0.1:19402');
    const calls = fetchMock.mock.calls.length;
    expect(locate()).toBe(first);
    expect(fetchMock).toHaveBeenCalledTimes(calls);
  });
});
