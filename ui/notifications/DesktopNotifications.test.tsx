import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';
import { DesktopNotifications } from './DesktopNotifications';
import { NOTIFICATIONS_STORAGE_KEY } from './notificationSetting';

// The shell at a route, its header watching a fake agent, and a host that
// records the notifications it is asked for.
let agent: FakeAgent;
let byState: Record<string, number>;
let signedIn: boolean;
let shown: { kind: string; title: string }[];
let hostAnswer: () => Promise<unknown>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  byState = { UPLOADING: 2, UPLOAD_FAILED: 1, DELIVERED: 4 };
  signedIn = true;
  shown = [];
  hostAnswer = () => Promise.resolve(true);
  agent = installFakeAgent();
  agent.on('GET', '/status/summary', () => ({ total: 7, by_state: byState, errors_24h: 0, is_paused: false }));
  agent.on('GET', '/auth/status', () => ({ authenticated: signedIn, email: signedIn ? 'ana@clinic.example' : null }));
  agent.on('GET', '/logs/tail', { entries: [] });
  agent.on('POST', '/auth/logout', () => {
    signedIn = false;
    return { ok: true };
  });
  vi.spyOn(document, 'hasFocus').mockReturnValue(false);
});
afterEach(async () => {
  await act(async () => {});
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function open(path: string) {
  const view = renderRoute(path, {
    agent,
    bridge: (command, args) => {
      if (command === 'get_ipc_token') return Promise.resolve(agent.token);
      if (command !== 'show_notification') return Promise.reject(`Command ${command} not found`);
      shown.push(args as { kind: string; title: string });
      return hostAnswer();
    },
  });
  await advance(0);
  return view;
}

const WATCH_POLL = 10_000;
const theSwitch = () => screen.getByRole('switch', { name: 'Notificações' });

describe('desktop notifications', () => {
  it('tells of series that failed since the last poll, once per poll, never of those failed before', async () => {
    await open('/logs');
    await advance(WATCH_POLL);
    expect(shown).toEqual([]);

    byState = { UPLOADING: 0, UPLOAD_FAILED: 2, DELIVERY_FAILED: 2, DELIVERED: 4 };
    await advance(WATCH_POLL);
    expect(shown).toEqual([{ kind: 'seriesFailed', title: 'Séries com falha: 3' }]);
    await advance(3 * WATCH_POLL);
    expect(shown).toHaveLength(1);
  });

  it('tells of a lost sign-in, but not of the operator\'s own logout', async () => {
    await open('/logs');
    signedIn = false;
    await advance(10_000);
    expect(shown).toEqual([{ kind: 'signInRequired', title: 'Login necessário no Serviço Velumo' }]);

    signedIn = true;
    await advance(10_000);
    await act(async () => screen.getByRole('button', { name: 'Sair' }).click());
    await advance(10_000);
    expect(signedIn).toBe(false);
    expect(shown).toHaveLength(1);
  });

  it('tells when the agent has been unreachable for over a minute, and when it is back', async () => {
    await open('/logs');
    agent.reachable = false;
    await advance(55_000);
    expect(shown).toEqual([]);
    await advance(60_000);
    expect(shown).toEqual([{ kind: 'agentUnreachable', title: 'Serviço Velumo inacessível' }]);
    agent.reachable = true;
    await advance(5000);
    expect(shown.map((n) => n.kind)).toEqual(['agentUnreachable', 'agentReachable']);
  });

  it("on the dashboard it takes the page's summary and asks for none of its own", async () => {
    // Replies take a moment, as a real agent's do, so the page's three summary sources share one.
    agent.on('GET', '/status/summary', () => new Promise((resolve) =>
      setTimeout(() => resolve({ total: 7, by_state: byState, errors_24h: 0, is_paused: false }), 50)));
    // The header's watcher starts with the window, the dashboard's sources later, out of step.
    const { go } = await open('/logs');
    await advance(3_000);
    await go('/');
    await advance(50);
    const start = agent.requestsTo('/status/summary').length;
    byState = { ...byState, UPLOAD_FAILED: 3 };
    await advance(60_000);
    // The page's one shared read every 5 s, and nothing besides.
    expect(agent.requestsTo('/status/summary').length - start).toBe(12);
    expect(shown.map((n) => n.title)).toEqual(['Séries com falha: 2']);
  });

  it('says nothing the focused window already shows, and tells it on other pages', async () => {
    vi.mocked(document.hasFocus).mockReturnValue(true);
    const { go } = await open('/');
    byState = { ...byState, UPLOAD_FAILED: 3 };
    await advance(WATCH_POLL);
    agent.reachable = false;
    await advance(70_000);
    agent.reachable = true;
    await advance(WATCH_POLL);
    // The failures are on the dashboard and the connection in the header: nothing. The sign-in
    // has its own page.
    expect(shown).toEqual([]);
    signedIn = false;
    await advance(10_000);
    expect(shown.map((n) => n.kind)).toEqual(['signInRequired']);

    await go('/auth');
    signedIn = true;
    await advance(10_000);
    signedIn = false;
    byState = { ...byState, UPLOAD_FAILED: 5 };
    await advance(10_000);
    expect(shown.map((n) => n.title)).toEqual(['Login necessário no Serviço Velumo', 'Séries com falha: 2']);
  });

  it('is on by default; the switch turns it off, stops the watching and is remembered', async () => {
    const first = await open('/logs');
    expect(theSwitch()).toHaveAttribute('aria-checked', 'true');
    await act(async () => theSwitch().click());
    expect(theSwitch()).toHaveAttribute('aria-checked', 'false');
    expect(localStorage.getItem(NOTIFICATIONS_STORAGE_KEY)).toBe('off');

    const polls = agent.requestsTo('/status/summary').length;
    byState = { ...byState, UPLOAD_FAILED: 9 };
    signedIn = false;
    await advance(3 * WATCH_POLL);
    expect(agent.requestsTo('/status/summary')).toHaveLength(polls);
    expect(shown).toEqual([]);

    first.unmount();
    await open('/logs');
    expect(theSwitch()).toHaveAttribute('aria-checked', 'false');
    expect(agent.requestsTo('/status/summary')).toHaveLength(polls);
  });

  it('stops for good, without polling, once the host cannot show them', async () => {
    hostAnswer = () => Promise.reject('Desktop notifications are not available');
    await open('/logs');
    byState = { ...byState, UPLOAD_FAILED: 4 };
    await advance(WATCH_POLL);
    expect(shown).toHaveLength(1);

    const polls = agent.requestsTo('/status/summary').length;
    byState = { ...byState, UPLOAD_FAILED: 8 };
    signedIn = false;
    await advance(5 * WATCH_POLL);
    expect(shown).toHaveLength(1);
    expect(agent.requestsTo('/status/summary')).toHaveLength(polls);
  });

  it('watches nothing in a browser, where no host can show them', async () => {
    render(<DesktopNotifications connected={false} authStatus={{ authenticated: true }} />);
    expect(theSwitch()).toHaveAttribute('aria-checked', 'true');
    await advance(3 * WATCH_POLL);
    expect(agent.requests).toEqual([]);
  });
});
