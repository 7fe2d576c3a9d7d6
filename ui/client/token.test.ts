import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from './token';

async function freshToken() {
  vi.resetModules();
  return import('./token');
}

function withBridge(invoke: HostBridge['invoke'] | undefined) {
  if (invoke) window.__VELUMO_HOST__ = Object.freeze({ invoke });
  else delete window.__VELUMO_HOST__;
}

afterEach(() => withBridge(undefined));

describe('token loader', () => {
  it.each<[string, HostBridge['invoke'] | undefined, string | null]>([
    ['no bridge: nothing, silently', undefined, null],
    ['the host answers a token', () => Promise.resolve('f'.repeat(64)), 'f'.repeat(64)],
    ['the host refuses (file missing)', () => Promise.reject(new Error('token file missing')), null],
    ['an empty answer is not a token', () => Promise.resolve(''), null],
    ['a non-text answer is not a token', () => Promise.resolve({ token: 'x' }), null],
  ])('%s', async (_name, invoke, expected) => {
    withBridge(invoke);
    const token = await freshToken();
    await expect(token.loadToken()).resolves.toBeUndefined();
    expect(token.readToken()).toBe(expected);
  });

  it('asks the host once per page load, with the command name only', async () => {
    const invoke = vi.fn(() => Promise.resolve('abc'));
    withBridge(invoke);
    const token = await freshToken();
    await Promise.all([token.loadToken(), token.loadToken()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('get_ipc_token');
  });

  it('keeps the first token: the holder is written once', async () => {
    const token = await freshToken();
    token.storeToken('first');
    token.storeToken('second');
    expect(token.readToken()).toBe('first');
  });
});

describe('requests and the token load', () => {
  it('the first request waits for the host\'s answer and carries the token', async () => {
    vi.useFakeTimers();
    try {
      let answer: (token: string) => void = () => {};
      withBridge(() => new Promise((resolve) => (answer = resolve)));
      const token = await freshToken();
      let settled = false;
      void token.tokenSettled().then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(100);
      expect(settled).toBe(false);
      answer('c'.repeat(64));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe(true);
      expect(token.readToken()).toBe('c'.repeat(64));
    } finally {
      vi.useRealTimers();
    }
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

  it('a bridge that never answers holds requests only for the wait limit', async () => {
    vi.useFakeTimers();
    try {
      withBridge(() => new Promise(() => {}));
      const token = await freshToken();
      let settled = false;
      void token.tokenSettled().then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(token.TOKEN_WAIT_LIMIT_MS - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
