import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// How a fake port behaves: a status answered at once, a refused connection, a
// reply that comes only after the probe's 300 ms, or a program that answers
// without the agent's CORS headers (a page only sees that through `no-cors`).
type Port = number | 'refused' | 'slow' | 'foreign';

interface Probe {
  port: number;
  noCors: boolean;
  at: number;
  headers: HeadersInit | undefined;
}

function fakePorts(initial: Record<number, Port>) {
  const ports: Record<number, Port> = { ...initial };
  const probes: Probe[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const fetchMock = vi.fn((url: string, init?: RequestInit) => {
    const port = Number(new URL(url).port);
    const behaviour = ports[port] ?? 'refused';
    const noCors = init?.mode === 'no-cors';
    probes.push({ port, noCors, at: Date.now(), headers: init?.headers });
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    return new Promise<Response>((resolve, reject) => {
      const done = (fn: () => void) => {
        inFlight--;
        fn();
      };
      if (behaviour === 'refused') return done(() => reject(new TypeError('Failed to fetch')));
      if (behaviour === 'foreign') {
        return done(() => (noCors ? resolve(new Response(null, { status: 200 })) : reject(new TypeError('Failed to fetch'))));
      }
      if (typeof behaviour === 'number') return done(() => resolve(new Response(behaviour === 204 ? null : '{}', { status: behaviour })));
      const timer = setTimeout(() => done(() => resolve(new Response('{}'))), 500);
      init?.signal?.addEventListener('abort', () => {
        clearTimeout(timer);
        done(() => reject(new DOMException('aborted', 'AbortError')));
      });
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    ports,
    probes,
    maxInFlight: () => maxInFlight,
    /** The /health probes of the search proper, without the follow-ups that tell refused from foreign. */
    searchProbes: () => probes.filter((p) => !p.noCors),
  };
}

async function freshLocator() {
  vi.resetModules();
  return import('./serviceLocator');
}

/** Runs fake time in small steps until `promise` settles (a search ends within a few seconds). */
async function settle<T>(promise: Promise<T>): Promise<T> {
  let done = false;
  void promise.finally(() => (done = true));
  for (let i = 0; i < 400 && !done; i++) await vi.advanceTimersByTimeAsync(10);
  return promise;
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
    ['a program without the agent\'s CORS answers is skipped', { 19400: 'foreign', 19401: 200 }, 19401, 2],
    ['the last port of the range is probed', { 19410: 200 }, 19410, 11],
    ['nothing anywhere falls back to 19400', {}, 19400, 11],
    ['only slow or failing ports fall back to 19400', { 19400: 'slow', 19404: 500, 19410: 'slow' }, 19400, 11],
  ])('%s', async (_name, ports, expected, probes) => {
    const fake = fakePorts(ports);
    const { ServiceLocator } = await freshLocator();
    await expect(settle(ServiceLocator())).resolves.toBe(`http://127.0.0.1:${expected}`);
    expect(fake.maxInFlight()).toBe(1);
    const probed = fake.searchProbes().map((p) => p.port);
    expect(probed).toEqual(Array.from({ length: probes }, (_, i) => 19400 + i));
  });

  it('probes without the token or any other header', async () => {
    const fake = fakePorts({ 19400: 'refused', 19401: 200 });
    const { ServiceLocator } = await freshLocator();
    await settle(ServiceLocator());
    expect(fake.probes.map((p) => p.headers)).toEqual([undefined, undefined, undefined]);
  });

  it('searches once: callers during and after the search share the result', async () => {
    const fake = fakePorts({ 19400: 'slow', 19402: 200 });
    const { ServiceLocator } = await freshLocator();
    const first = ServiceLocator();
    const second = ServiceLocator();
    expect(second).toBe(first);
    await expect(settle(first)).resolves.toBe('http://127.0.0.1:19402');
    const calls = fake.probes.length;
    expect(ServiceLocator()).toBe(first);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.probes).toHaveLength(calls);
  });
});

describe('what each port answered', () => {
  it('tells the agent, another program, a closed port and a silent one apart', async () => {
    const fake = fakePorts({ 19400: 'refused', 19401: 'foreign', 19402: 404, 19403: 'slow', 19404: 200 });
    const locator = await freshLocator();
    await settle(locator.ServiceLocator());
    expect(locator.searchSnapshot()).toMatchObject({
      searching: false,
      found: 19404,
      ports: [
        { port: 19400, answer: 'refused' },
        { port: 19401, answer: 'not-agent' },
        { port: 19402, answer: 'not-agent', status: 404 },
        { port: 19403, answer: 'no-answer' },
        { port: 19404, answer: 'agent' },
      ],
    });
    // Only a port that failed at once gets the second look.
    expect(fake.probes.filter((p) => p.noCors).map((p) => p.port)).toEqual([19400, 19401]);
  });

  it('finding the agent on the first port costs one request', async () => {
    const fake = fakePorts({ 19400: 200 });
    const locator = await freshLocator();
    await settle(locator.ServiceLocator());
    expect(fake.probes).toHaveLength(1);
    expect(locator.searchSnapshot().ports).toEqual([{ port: 19400, answer: 'agent' }]);
  });

  it('tells listeners when a search starts and ends', async () => {
    fakePorts({ 19401: 200 });
    const locator = await freshLocator();
    const seen: boolean[] = [];
    locator.subscribeSearch(() => seen.push(locator.searchSnapshot().searching));
    await settle(locator.ServiceLocator());
    expect(seen).toEqual([true, false]);
  });
});

describe('searching again when the agent is gone', () => {
  const A = 'http://127.0.0.1:19400';

  async function foundOn19400() {
    const fake = fakePorts({ 19400: 200 });
    const locator = await freshLocator();
    await settle(locator.ServiceLocator());
    fake.probes.length = 0;
    return { fake, locator };
  }

  it('two failed /health polls in a row search again; later requests go to the new port', async () => {
    const { fake, locator } = await foundOn19400();
    fake.ports[19400] = 'refused';
    fake.ports[19403] = 200;
    locator.noteHealth(A, false);
    expect(fake.probes).toHaveLength(0);
    locator.noteHealth(A, false);
    await expect(settle(locator.ServiceLocator())).resolves.toBe('http://127.0.0.1:19403');
    expect(fake.searchProbes().map((p) => p.port)).toEqual([19400, 19401, 19402, 19403]);
  });

  it('a good /health between two failures starts nothing', async () => {
    const { fake, locator } = await foundOn19400();
    locator.noteHealth(A, false);
    locator.noteHealth(A, true);
    locator.noteHealth(A, false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.probes).toHaveLength(0);
  });

  it('a data request without reply looks at /health at once; a failing look searches, a good one does not', async () => {
    const { fake, locator } = await foundOn19400();
    // Several sources fail at the same moment: one look.
    locator.noteUnreachable(A);
    locator.noteUnreachable(A);
    await settle(Promise.resolve());
    expect(fake.probes.map((p) => p.port)).toEqual([19400]);
    expect(await settle(locator.ServiceLocator())).toBe(A);

    fake.probes.length = 0;
    fake.ports[19400] = 'refused';
    fake.ports[19402] = 200;
    locator.noteUnreachable(A);
    // The look takes a moment; then the search.
    await vi.advanceTimersByTimeAsync(0);
    await expect(settle(locator.ServiceLocator())).resolves.toBe('http://127.0.0.1:19402');
  });

  it('a busy agent whose /health answers late, but within the look\'s 2 s, is kept', async () => {
    const { fake, locator } = await foundOn19400();
    fake.ports[19400] = 'slow';
    locator.noteUnreachable(A);
    await vi.advanceTimersByTimeAsync(5000);
    expect(fake.probes.map((p) => p.port)).toEqual([19400]);
    expect(await locator.ServiceLocator()).toBe(A);
  });

  it('runs one search at a time, and callers wait for it', async () => {
    const { fake, locator } = await foundOn19400();
    fake.ports[19400] = 'slow';
    fake.ports[19402] = 200;
    locator.noteHealth(A, false);
    locator.noteHealth(A, false);
    const during = locator.ServiceLocator();
    locator.noteHealth(A, false);
    locator.noteHealth(A, false);
    locator.noteUnreachable(A);
    await expect(settle(during)).resolves.toBe('http://127.0.0.1:19402');
    expect(fake.searchProbes().map((p) => p.port)).toEqual([19400, 19401, 19402]);
  });

  it('ignores news about a port it no longer uses', async () => {
    const { fake, locator } = await foundOn19400();
    locator.noteHealth('http://127.0.0.1:19407', false);
    locator.noteHealth('http://127.0.0.1:19407', false);
    locator.noteUnreachable('http://127.0.0.1:19407');
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.probes).toHaveLength(0);
  });

  it('while nothing answers, searches 1, 2, 4, 8, then every 10 s, and nothing else adds one', async () => {
    const { fake, locator } = await foundOn19400();
    fake.ports[19400] = 'refused';
    const start = Date.now();
    locator.noteHealth(A, false);
    locator.noteHealth(A, false);
    for (let s = 0; s < 60; s++) {
      await vi.advanceTimersByTimeAsync(1000);
      // The header keeps polling and the pages keep failing: no extra search.
      locator.noteHealth(A, false);
      locator.noteUnreachable(A);
    }
    const searches = fake.searchProbes().filter((p) => p.port === 19400).map((p) => p.at - start);
    expect(searches).toEqual([0, 1000, 3000, 7000, 15_000, 25_000, 35_000, 45_000, 55_000]);
    // Each search is the range once, plus the look that tells a closed port from another program.
    expect(fake.probes).toHaveLength(searches.length * 22);
  });

  it('stops searching once the agent answers again, on another port or on the fallback itself', async () => {
    const { fake, locator } = await foundOn19400();
    fake.ports[19400] = 'refused';
    locator.noteHealth(A, false);
    locator.noteHealth(A, false);
    await vi.advanceTimersByTimeAsync(2000);
    fake.ports[19406] = 200;
    await vi.advanceTimersByTimeAsync(2000);
    expect(await locator.ServiceLocator()).toBe('http://127.0.0.1:19406');
    const count = fake.probes.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fake.probes).toHaveLength(count);

    // Gone again; then back on 19400, where the header's poll goes while nothing answers.
    const B = 'http://127.0.0.1:19406';
    fake.ports[19406] = 'refused';
    locator.noteHealth(B, false);
    locator.noteHealth(B, false);
    await settle(locator.ServiceLocator());
    fake.ports[19400] = 200;
    locator.noteHealth(A, true);
    const after = fake.probes.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fake.probes).toHaveLength(after);
    expect(await locator.ServiceLocator()).toBe(A);
  });
});
