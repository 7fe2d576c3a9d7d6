import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Root } from './Root';
import { stubMatchMedia } from './testing';

const client = vi.hoisted(() => ({ invoke: vi.fn(() => Promise.resolve('a'.repeat(64))) }));
// The frame's own data sources are tested elsewhere; here they stay quiet.
vi.mock('../client/sources', () => ({
  useHealth: () => ({ data: null, connected: false }),
  useAuthStatus: () => ({ data: null, error: null, loading: true, refetch: () => {} }),
}));
vi.mock('../client/useConfigSource', () => ({
  useConfigSource: () => ({ data: null, error: null, loading: true, saving: false }),
}));

function renderApp(hash: string) {
  window.location.hash = hash;
  return render(<Root />);
}

const go = (hash: string) =>
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent('hashchange'));
  });

beforeEach(() => {
  localStorage.clear();
  stubMatchMedia(false);
  client.invoke.mockClear();
  window.__VELUMO_HOST__ = { invoke: client.invoke };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__VELUMO_HOST__;
  window.location.hash = '';
});

describe('application frame', () => {
  it.each([
    ['#/', 'dashboard.title'],
    ['#/discovered', 'discovered.title'],
    ['#/configuration', 'config.configurationTitle'],
    ['#/auth', 'auth.title'],
    ['#/logs', 'logs.title'],
    ['#/diagnostics', 'diagnostics.title'],
    // Reachable only by its address.
    ['#/settings', 'config.title'],
  ])('%s mounts its page in the main area', (hash, titleKey) => {
    renderApp(hash);
    const main = screen.getByRole('main');
    expect(main).toHaveClass('app-main');
    expect(main.querySelector('.page-content h2')).toHaveTextContent(i18next.t(titleKey));
  });

  it('asks the host for the token once per page load, also under strict mode', async () => {
    vi.resetModules();
    const { Root: FreshRoot } = await import('./Root');
    render(<FreshRoot />);
    await act(() => Promise.resolve());
    expect(client.invoke).toHaveBeenCalledTimes(1);
    expect(client.invoke).toHaveBeenCalledWith('get_ipc_token');
  });

  it('an unknown address keeps header and rail around an empty main area', () => {
    renderApp('#/nowhere');
    expect(screen.getByRole('main')).toBeEmptyDOMElement();
    expect(screen.getByRole('banner', { name: 'Velumo Desktop' })).toBeInTheDocument();
    expect(screen.getByRole('navigation', { name: 'Side navigation' })).toBeInTheDocument();
  });

  it('replaces only the page when the route changes', async () => {
    renderApp('#/logs');
    const header = screen.getByRole('banner');
    const before = screen.getByRole('main').innerHTML;
    await go('#/diagnostics');
    expect(screen.getByRole('main').innerHTML).not.toBe(before);
    expect(screen.getByRole('banner')).toBe(header);
    await go('#/nowhere');
    expect(screen.getByRole('main')).toBeEmptyDOMElement();
  });

  it('wraps the shell in the theme wrapper and follows the switch', async () => {
    const { container } = renderApp('#/');
    const wrapper = container.firstElementChild!;
    expect(wrapper).toHaveClass('cds--white', 'cds--layer-one', 'app-theme');
    expect(wrapper.firstElementChild).toHaveClass('app-shell');
    await userEvent.click(screen.getByRole('button', { name: 'Alternar tema' }));
    expect(wrapper).toHaveClass('cds--g100', 'cds--layer-one');
    expect(wrapper).not.toHaveClass('cds--white');
  });
});
