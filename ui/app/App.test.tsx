import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FAKE_TOKEN, installFakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';
import type { TranslationKey } from '../locales/i18n';
import { useLeaveGuard } from '../shared/hashRouter';

// The logs page stands in for any page: it can be made to fail in render, or to hold unsaved edits.
const page = vi.hoisted(() => ({ fail: null as string | null, guarded: false }));
vi.mock('../support/LogsPage', () => ({
  LogsPage: function LogsPage() {
    useLeaveGuard(page.guarded, 'Leave with unsaved changes?');
    if (page.fail !== null) throw new Error(page.fail);
    return (
      <div className="page-content">
        <h2>Logs stand-in</h2>
      </div>
    );
  },
}));

beforeEach(() => {
  localStorage.clear();
  page.fail = null;
  page.guarded = false;
  // React reports a caught render error on the console; the boundary's own log is enough.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const main = () => screen.getByRole('main');

describe('application frame', () => {
  it.each<[string, TranslationKey]>([
    ['/', 'dashboard.title'],
    ['/discovered', 'discovered.title'],
    ['/auth', 'auth.title'],
    ['/diagnostics', 'diagnostics.title'],
  ])('%s mounts its page in the main area', async (path, titleKey) => {
    renderRoute(path);
    expect(main()).toHaveClass('app-main');
    expect(await within(main()).findByRole('heading', { level: 2, name: i18next.t(titleKey) })).toBeInTheDocument();
  });

  it('an unknown address keeps header and rail around an empty main area', () => {
    renderRoute('/nowhere');
    expect(main()).toBeEmptyDOMElement();
    expect(screen.getByRole('banner', { name: 'Velumo Desktop' })).toBeInTheDocument();
    expect(screen.getByRole('navigation', { name: 'Side navigation' })).toBeInTheDocument();
  });

  it('replaces only the page when the route changes', async () => {
    const { go } = renderRoute('/logs');
    const header = screen.getByRole('banner');
    expect(main()).toHaveTextContent('Logs stand-in');
    await go('/diagnostics');
    expect(main()).not.toHaveTextContent('Logs stand-in');
    expect(screen.getByRole('banner')).toBe(header);
    await go('/nowhere');
    expect(main()).toBeEmptyDOMElement();
  });

  it('wraps the shell in the theme wrapper and follows the switch', async () => {
    const { container } = renderRoute('/');
    const wrapper = container.firstElementChild!;
    expect(wrapper).toHaveClass('cds--white', 'cds--layer-one', 'app-theme');
    expect(wrapper.firstElementChild).toHaveClass('app-shell');
    await userEvent.click(screen.getByRole('button', { name: 'Alternar tema' }));
    expect(wrapper).toHaveClass('cds--g100', 'cds--layer-one');
    expect(wrapper).not.toHaveClass('cds--white');
  });
});

describe('a page that fails in render', () => {
  it('shows its error in the main area; header and rail stay; another route recovers', async () => {
    page.fail = 'Cannot read properties of undefined';
    const { go } = renderRoute('/logs');
    expect(within(main()).getByText('Erro', { selector: 'div' })).toBeInTheDocument();
    expect(within(main()).getByText('Cannot read properties of undefined')).toBeInTheDocument();
    expect(screen.getByRole('banner')).toBeInTheDocument();
    expect(screen.getByRole('navigation', { name: 'Side navigation' })).toBeInTheDocument();

    await go('/diagnostics');
    expect(within(main()).queryByText('Cannot read properties of undefined')).toBeNull();
    page.fail = null;
    await go('/logs');
    expect(main()).toHaveTextContent('Logs stand-in');
  });

  it('recovers when its own rail item is chosen again', async () => {
    page.fail = 'boom';
    renderRoute('/logs');
    expect(within(main()).getByText('boom')).toBeInTheDocument();
    page.fail = null;
    await userEvent.click(screen.getByRole('link', { name: 'Logs' }));
    expect(main()).toHaveTextContent('Logs stand-in');
  });
});

describe('leaving a page with unsaved edits', () => {
  it('asks first; declining keeps the page and its address, accepting leaves', async () => {
    page.guarded = true;
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const { go } = renderRoute('/logs');

    await go('/diagnostics');
    expect(confirm).toHaveBeenCalledWith('Leave with unsaved changes?');
    expect(main()).toHaveTextContent('Logs stand-in');
    expect(window.location.hash).toBe('#/logs');

    confirm.mockReturnValue(true);
    await go('/diagnostics');
    expect(main()).not.toHaveTextContent('Logs stand-in');
    expect(window.location.hash).toBe('#/diagnostics');
  });

  it('does not ask without edits', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const { go } = renderRoute('/logs');
    await go('/diagnostics');
    expect(confirm).not.toHaveBeenCalled();
    expect(main()).not.toHaveTextContent('Logs stand-in');
  });
});

describe('start-up against the agent', () => {
  it('asks the host for the token once, also under strict mode, and every first request carries it', async () => {
    vi.useFakeTimers();
    const agent = installFakeAgent({ token: FAKE_TOKEN });
    const invoke = vi.fn((command: string) =>
      // The host answers a little later than the first requests start.
      new Promise((resolve, reject) => setTimeout(() => (command === 'get_ipc_token' ? resolve(FAKE_TOKEN) : reject()), 50)),
    );
    vi.resetModules();
    const fresh = await import('../test/renderRoute');
    fresh.renderRoute('/nowhere', { agent, strict: true, bridge: invoke });
    await advance(1000);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('get_ipc_token');

    const guarded = agent.requests.filter((r) => r.pathname !== '/health');
    expect(guarded.map((r) => r.pathname)).toEqual(expect.arrayContaining(['/auth/status', '/config']));
    for (const request of guarded) expect(request.headers.get('X-IPC-Token')).toBe(FAKE_TOKEN);
    // The header already shows the agent's answers, not its refusals.
    expect(screen.getByText('Connected v9.9.9-test')).toBeInTheDocument();
    expect(screen.getByText('Não Autenticado')).toBeInTheDocument();
  });
});

// Keeps act() warnings from a stray timer out of the next file.
afterEach(async () => {
  await act(async () => {});
});
