import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from './token';

async function freshToken() {
  vi.resetModules();
  return import('./token');
}

function withBridge(invoke: HostBridge['invoke'] | undefined) {
  if (invoke) window.__VELUMO_HOST__ = Object.freeze({ invoke });
  else delete window.__VELUMO_HOST__;
}

/** A host whose answers a test hands out one by one; `answer()` settles the oldest open call, or the `nth`. */
function manualHost() {
  const pending: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const invoke = vi.fn(() => new Promise((resolve, reject) => pending.push({ resolve, reject })));
  withBridge(invoke);
  return {
    invoke,
    answer: (token: string, nth = 0) => pending.splice(nth, 1)[0]!.resolve(token),
    refuse: (text: string) => pending.shift()!.reject(text),
  };
}

/** A host that reads the "file" afresh on every call, as the real one does. */
function fileHost(initial: string) {
  const file = { content: initial };
  const invoke = vi.fn(() => Promise.resolve(file.content));
  withBridge(invoke);
  return { file, invoke };
}

afterEach(() => {
  withBridge(undefined);
  vi.useRealTimers();
});

describe('token loader', () => {
  it.each<[string, HostBridge['invoke'] | undefined, string | null, string]>([
    ['no bridge: nothing, silently', undefined, null, 'no-host'],
    ['the host answers a token', () => Promise.resolve('f'.repeat(64)), 'f'.repeat(64), 'present'],
    ['the host refuses (file missing)', () => Promise.reject(new Error('token file missing')), null, 'unreadable'],
    ['an empty answer is not a token', () => Promise.resolve(''), null, 'unreadable'],
    ['a non-text answer is not a token', () => Promise.resolve({ token: 'x' }), null, 'unreadable'],
  ])('%s', async (_name, invoke, expected, file) => {
    withBridge(invoke);
    const token = await freshToken();
    await expect(token.loadToken()).resolves.toBeUndefined();
    expect(token.readToken()).toBe(expected);
    expect(token.tokenState().file.kind).toBe(file);
  });

  it('asks the host once per page load, with the command name only', async () => {
    const invoke = vi.fn(() => Promise.resolve('abc'));
    withBridge(invoke);
    const token = await freshToken();
    await Promise.all([token.loadToken(), token.loadToken(), token.tokenSettled()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('get_ipc_token');
  });
});

describe('the token file as the host describes it', () => {
  const path = '/Library/Application Support/Halvik/Velumo/ipc.token';
  it.each<[string, unknown, string]>([
    ['missing', `Cannot read token file ${path}: No such file or directory`, 'missing'],
    ['no permission', `Cannot read token file ${path}: Permission denied`, 'unreadable'],
    ['not UTF-8', `Cannot read token file ${path}: stream did not contain valid UTF-8`, 'unreadable'],
    ['wrong form', `Token file at ${path} has unexpected format (expected 64 hex chars)`, 'malformed'],
    ['a refusal as an Error', new Error(`Token file at ${path} has unexpected format (expected 64 hex chars)`), 'malformed'],
    ['anything else', 'The host bridge is not available', 'unreadable'],
  ])('%s', async (_name, rejection, kind) => {
    const token = await freshToken();
    const status = token.tokenFileStatusOf(rejection);
    expect(status).toEqual({ kind, text: rejection instanceof Error ? rejection.message : rejection });
  });
});

describe('requests and the token load', () => {
  beforeEach(() => vi.useFakeTimers());

  it('the first request waits for the host\'s answer and carries the token', async () => {
    const host = manualHost();
    const token = await freshToken();
    let settled = false;
    void token.tokenSettled().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(settled).toBe(false);
    expect(token.tokenState().file.kind).toBe('waiting');
    host.answer('c'.repeat(64));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
    expect(token.readToken()).toBe('c'.repeat(64));
  });

  it.each<[string, HostBridge['invoke'] | undefined]>([
    ['no bridge', undefined],
    ['the host refuses', () => Promise.reject(new Error('Token file not found'))],
  ])('%s: requests go at once, without a token', async (_name, invoke) => {
    withBridge(invoke);
    const token = await freshToken();
    await token.tokenSettled();
    expect(token.readToken()).toBeNull();
  });

  it('a bridge that never answers holds up requests once, for the wait limit only', async () => {
    withBridge(() => new Promise(() => {}));
    const token = await freshToken();
    let settled = false;
    void token.tokenSettled().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(token.TOKEN_WAIT_LIMIT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
    expect(token.tokenState().file.kind).toBe('no-answer');

    // Later requests do not wait again.
    let later = false;
    void token.tokenSettled().then(() => (later = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(later).toBe(true);
  });

  it('requests started while the first answer is awaited all go once the limit passed, not each after its own', async () => {
    withBridge(() => new Promise(() => {}));
    const token = await freshToken();
    const settledAt: number[] = [];
    const start = Date.now();
    for (let i = 0; i < 3; i++) {
      void token.tokenSettled().then(() => settledAt.push(Date.now() - start));
      await vi.advanceTimersByTimeAsync(1000);
    }
    await vi.advanceTimersByTimeAsync(token.TOKEN_WAIT_LIMIT_MS);
    void token.tokenSettled().then(() => settledAt.push(Date.now() - start));
    await vi.advanceTimersByTimeAsync(0);
    expect(settledAt).toEqual([3000, 3000, 3000, 6000]);
  });
});

describe('asking again when the agent refuses the token', () => {
  beforeEach(() => vi.useFakeTimers());
  const OLD = 'a'.repeat(64);
  const NEW = 'b'.repeat(64);

  async function loadedWith(content: string) {
    const host = fileHost(content);
    const token = await freshToken();
    await token.loadToken();
    return { ...host, token };
  }

  /** The page loaded with OLD from a host answered by hand, and the spacing since passed. */
  async function loadedByHand() {
    const host = manualHost();
    const token = await freshToken();
    void token.loadToken();
    host.answer(OLD);
    await vi.advanceTimersByTimeAsync(token.TOKEN_REREAD_SPACING_MS);
    return { host, token };
  }

  it('a refusal asks the host again; the new token is held from its answer on', async () => {
    const { file, invoke, token } = await loadedWith(OLD);
    await vi.advanceTimersByTimeAsync(token.TOKEN_REREAD_SPACING_MS);
    file.content = NEW;
    token.noteTokenRefused(OLD);
    expect(token.tokenState().verdict).toBe('refused');
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(token.readToken()).toBe(NEW);
    // Accepted with the new token: no longer refused.
    token.noteTokenAccepted(NEW);
    expect(token.tokenState()).toEqual({ file: { kind: 'present' }, verdict: 'accepted' });
    // Out of reach: the agent may come back with another token.
    token.noteAgentLost();
    expect(token.tokenState().verdict).toBe('unchecked');
  });

  it('keeps one ask in flight, however many requests are refused meanwhile', async () => {
    const { host, token } = await loadedByHand();
    for (let i = 0; i < 5; i++) token.noteTokenRefused(OLD);
    expect(host.invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    token.noteTokenRefused(OLD);
    expect(host.invoke).toHaveBeenCalledTimes(2);
    host.answer(NEW);
    await vi.advanceTimersByTimeAsync(0);
    expect(token.readToken()).toBe(NEW);
  });

  it('asks at most once per 5 s: a refusal inside the spacing is answered by one ask when it ends', async () => {
    const { invoke, token } = await loadedWith(OLD);
    const asks = () => invoke.mock.calls.length;
    await vi.advanceTimersByTimeAsync(1000);
    token.noteTokenRefused(OLD);
    token.noteTokenRefused(OLD);
    await vi.advanceTimersByTimeAsync(3999 - 1000);
    expect(asks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1001);
    expect(asks()).toBe(2);
  });

  it('no storm: a minute of refusals every 100 ms asks the host at most once per 5 s', async () => {
    const { invoke, token } = await loadedWith(OLD);
    for (let t = 0; t < 60_000; t += 100) {
      token.noteTokenRefused(token.readToken());
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(invoke.mock.calls.length).toBeLessThanOrEqual(1 + 60_000 / token.TOKEN_REREAD_SPACING_MS);
    expect(invoke.mock.calls.length).toBeGreaterThanOrEqual(60_000 / token.TOKEN_REREAD_SPACING_MS);
  });

  it('tells the refused request whether another token is held once the ask is answered', async () => {
    const { host, token } = await loadedByHand();
    const first = token.noteTokenRefused(OLD);
    const second = token.noteTokenRefused(OLD);
    host.answer(NEW);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(true);
    // Sent before the new token was there: worth one more try with it, at once.
    await expect(token.noteTokenRefused(null)).resolves.toBe(true);
    // Refused within the spacing, the same token: no ask to wait for, nothing new.
    await expect(token.noteTokenRefused(NEW)).resolves.toBe(false);
    expect(host.invoke).toHaveBeenCalledTimes(2);
  });

  it('a refusal of a token already replaced asks nothing and changes nothing', async () => {
    const { file, invoke, token } = await loadedWith(OLD);
    await vi.advanceTimersByTimeAsync(5000);
    file.content = NEW;
    token.noteTokenRefused(OLD);
    await vi.advanceTimersByTimeAsync(0);
    token.noteTokenAccepted(NEW);
    await vi.advanceTimersByTimeAsync(5000);
    // A slow request sent with the old token is refused after the new one worked.
    token.noteTokenRefused(OLD);
    await vi.advanceTimersByTimeAsync(5000);
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(token.tokenState().verdict).toBe('accepted');
  });

  it('an ask the host never answers stops counting after the wait limit', async () => {
    const { host, token } = await loadedByHand();
    token.noteTokenRefused(OLD);
    expect(host.invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(token.TOKEN_WAIT_LIMIT_MS);
    expect(token.tokenState().file.kind).toBe('no-answer');
    await vi.advanceTimersByTimeAsync(5000);
    token.noteTokenRefused(OLD);
    expect(host.invoke).toHaveBeenCalledTimes(3);
    host.answer(NEW, 1);
    // The late answer of the abandoned ask arrives after the newer one: it changes nothing.
    host.answer(OLD);
    await vi.advanceTimersByTimeAsync(0);
    expect(token.readToken()).toBe(NEW);
  });

  it('a refusal while the file is missing keeps the token and reports the host\'s text', async () => {
    const { host, token } = await loadedByHand();
    token.noteTokenRefused(OLD);
    const text = 'Cannot read token file /run/ipc.token: No such file or directory';
    host.refuse(text);
    await vi.advanceTimersByTimeAsync(0);
    expect(token.readToken()).toBe(OLD);
    expect(token.tokenState()).toEqual({ file: { kind: 'missing', text }, verdict: 'refused' });
  });

  it('without a bridge a refusal is remembered but nothing is asked', async () => {
    withBridge(undefined);
    const token = await freshToken();
    await token.loadToken();
    const changes = vi.fn();
    token.subscribeToken(changes);
    token.noteTokenRefused(null);
    expect(token.tokenState()).toEqual({ file: { kind: 'no-host' }, verdict: 'refused' });
    expect(changes).toHaveBeenCalledTimes(1);
    token.noteTokenAccepted(null);
    expect(token.tokenState().verdict).toBe('accepted');
  });
});

describe('keeping the token off the screen', () => {
  it('replaces the token held and the token sent wherever a text quotes them', async () => {
    withBridge(() => Promise.resolve('c'.repeat(64)));
    const token = await freshToken();
    await token.loadToken();
    expect(token.withoutToken(`bad token ${'c'.repeat(64)}, was ${'d'.repeat(64)}`, 'd'.repeat(64))).toBe(
      'bad token [token], was [token]',
    );
    expect(token.withoutToken('Unauthorized', null)).toBe('Unauthorized');
  });
});
