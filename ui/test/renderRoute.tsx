import { act, render, type RenderResult } from '@testing-library/react';
import type { HostBridge } from '../client/token';
import { Root } from '../app/Root';
import { FAKE_TOKEN, installFakeAgent, type FakeAgent } from './fakeAgent';

export interface RenderedRoute extends RenderResult {
  agent: FakeAgent;
  /** Follows a link or types an address: changes the fragment and tells the router. */
  go: (path: string) => Promise<void>;
}

/**
 * Renders the real shell (header, rail, router, theme) at `path` against a
 * fake agent, with a host bridge that hands out the fake agent's token. Pass
 * an agent to set its answers first; strict mode is off unless asked for, so
 * request counts are those of the production build. The token is held once
 * per module registry (a page load): a test of the token load itself
 * imports this helper after `vi.resetModules()`.
 */
export function renderRoute(
  path: string,
  options: { agent?: FakeAgent; strict?: boolean; bridge?: HostBridge['invoke'] } = {},
): RenderedRoute {
  const agent = options.agent ?? installFakeAgent();
  agent.token ??= FAKE_TOKEN;
  window.__VELUMO_HOST__ = Object.freeze({
    invoke:
      options.bridge ??
      ((command: string) =>
        command === 'get_ipc_token' ? Promise.resolve(agent.token) : Promise.reject(`Command ${command} not found`)),
  });
  window.location.hash = path;
  const result = render(<Root strict={options.strict ?? false} />);
  const go = async (next: string) => {
    await act(async () => {
      window.location.hash = next;
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
  };
  return { ...result, agent, go };
}
