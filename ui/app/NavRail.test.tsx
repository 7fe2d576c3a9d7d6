import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HashRouter } from '../shared/hashRouter';
import { NavRail } from './NavRail';
import { stubMatchMedia } from '../test/browserStubs';

const config = vi.hoisted(() => ({ data: null as unknown }));
vi.mock('../client/useConfigSource', () => ({
  useConfigSource: () => ({ data: config.data, error: null, loading: false, saving: false }),
}));

const ITEM_LABELS = ['Painel', 'Descobertos', 'Configurações', 'Autenticação', 'Logs', 'Diagnósticos'];

function renderRail(hash: string) {
  window.location.hash = hash;
  render(
    <HashRouter>
      <NavRail />
    </HashRouter>,
  );
  return screen.getByRole('navigation', { name: 'Side navigation' });
}

beforeEach(() => {
  stubMatchMedia(false);
  config.data = null;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.location.hash = '';
});

describe('navigation items', () => {
  it('lists the six items in order with their fragment links', () => {
    const rail = renderRail('#/');
    const links = within(rail).getAllByRole('link').slice(0, 6);
    expect(links.map((l) => l.textContent)).toEqual(ITEM_LABELS);
    expect(links.map((l) => l.getAttribute('href'))).toEqual([
      '#/',
      '#/discovered',
      '#/configuration',
      '#/auth',
      '#/logs',
      '#/diagnostics',
    ]);
    expect(links.every((l) => l.querySelector('svg'))).toBe(true);
  });

  it.each<[string, string | null]>([
    ['#/', 'Painel'],
    ['', 'Painel'],
    ['#/logs', 'Logs'],
    ['#/configuration', 'Configurações'],
    // Reachable only by address: no item is current, and "/" is never a prefix match.
    ['#/settings', null],
    ['#/unknown', null],
    ['#/logs/', null],
  ])('at %j the current item is %j', (hash, label) => {
    const rail = renderRail(hash);
    const current = within(rail)
      .getAllByRole('link')
      .filter((l) => l.getAttribute('aria-current') === 'page');
    expect(current.map((l) => l.textContent)).toEqual(label ? [label] : []);
    expect(rail.querySelectorAll('.cds--side-nav__link--current')).toHaveLength(label ? 1 : 0);
  });

  it('follows the address as it changes', () => {
    renderRail('#/');
    act(() => {
      window.location.hash = '#/diagnostics';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(screen.getByRole('link', { current: 'page' })).toHaveTextContent('Diagnósticos');
  });
});

describe('external links', () => {
  it('available: titled with the full address and opened in a new context', async () => {
    config.data = { cloud: { api_base_url: ' HTTPS://Portal.Example.com// ' } };
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderRail('#/logs');
    const protocols = screen.getByTestId('external-protocols');
    const admin = screen.getByTestId('external-admin');
    expect(protocols).toHaveTextContent('Protocolos');
    expect(admin).toHaveTextContent('Admin');
    expect(protocols).toHaveAttribute('href', 'HTTPS://Portal.Example.com/protocols');
    expect(protocols).toHaveAttribute('target', '_blank');
    expect(protocols).toHaveAttribute('title', 'Abre no navegador \u2014 HTTPS://Portal.Example.com/protocols');
    expect(admin).toHaveAttribute('title', 'Abre no navegador \u2014 HTTPS://Portal.Example.com/settings');
    expect(protocols).not.toHaveAttribute('aria-disabled');

    await userEvent.click(admin);
    expect(open).toHaveBeenCalledWith('HTTPS://Portal.Example.com/settings', '_blank', 'noopener,noreferrer');
    expect(window.location.hash).toBe('#/logs');
  });

  it.each<[string, unknown]>([
    ['no configuration', null],
    ['no base', { cloud: { api_base_url: null } }],
    ['a base without a web scheme', { cloud: { api_base_url: 'portal.example.com' } }],
    ['only blanks', { cloud: { api_base_url: '   ' } }],
    ['bare https://', { cloud: { api_base_url: 'https://' } }],
  ])('unavailable with %s: disabled, hinted, inert', async (_name, document) => {
    config.data = document;
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderRail('#/auth');
    for (const testId of ['external-protocols', 'external-admin']) {
      const link = screen.getByTestId(testId);
      expect(link).toHaveAttribute('aria-disabled', 'true');
      expect(link).not.toHaveAttribute('href');
      expect(link).toHaveClass('nav-link--unavailable');
      expect(link).toHaveAttribute('title', 'Indisponível \u2014 configuração do serviço não carregada');
      await userEvent.click(link);
    }
    expect(open).not.toHaveBeenCalled();
    expect(window.location.hash).toBe('#/auth');
  });

  it('come after a divider, below the six items', () => {
    config.data = { cloud: { api_base_url: 'https://x.example' } };
    const rail = renderRail('#/');
    const order = [...rail.querySelectorAll('a, .cds--side-nav__divider')].map(
      (el) => el.getAttribute('data-testid') ?? (el.tagName === 'A' ? 'item' : 'divider'),
    );
    expect(order).toEqual([...Array(6).fill('item'), 'divider', 'external-protocols', 'external-admin']);
  });
});
