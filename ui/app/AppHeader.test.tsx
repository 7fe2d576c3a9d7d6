import { Moon, Sun } from '@carbon/icons-react';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccountTag, AppHeader } from './AppHeader';
import { stubMatchMedia } from '../test/browserStubs';
import { THEME_STORAGE_KEY } from './theme';
import { ThemeStateProvider, useThemeState } from './ThemeState';

const client = vi.hoisted(() => ({
  health: { data: null as unknown | null, connected: false },
  auth: { data: null as unknown | null, error: null, loading: true, refetch: () => {} },
  logout: vi.fn(() => Promise.resolve()),
}));
vi.mock('../client/sources', () => ({
  useHealth: () => client.health,
  useAuthStatus: () => client.auth,
}));
vi.mock('../client/actions', () => ({ logout: client.logout }));

beforeEach(() => {
  localStorage.clear();
  stubMatchMedia(false);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function tagOf(element: HTMLElement) {
  const tag = element.closest('.cds--tag')!;
  const colour = [...tag.classList].find((c) => /^cds--tag--(red|green|blue|warm-gray)$/.test(c));
  return { text: tag.textContent, colour: colour?.replace('cds--tag--', '') };
}

describe('account tag', () => {
  it.each<[string, unknown, string, string]>([
    ['signed in with an e-mail', { authenticated: true, email: 'ana@clinic.example' }, 'ana@clinic.example', 'blue'],
    ['signed in without an e-mail', { authenticated: true }, 'Autenticado', 'blue'],
    ['signed in with a null e-mail', { authenticated: true, email: null }, 'Autenticado', 'blue'],
    ['signed out, whatever the e-mail says', { authenticated: false, email: 'old@clinic.example' }, 'Não Autenticado', 'warm-gray'],
    ['a non-boolean flag is not signed in', { authenticated: 'yes' }, 'Não Autenticado', 'warm-gray'],
    ['a reply that is not an object', 7, 'Não Autenticado', 'warm-gray'],
  ])('%s', (_name, status, text, colour) => {
    render(<AccountTag status={status} />);
    expect(tagOf(screen.getByText(text))).toEqual({ text, colour });
  });

  it('is absent until a status reply is held', () => {
    const { container } = render(<AccountTag status={null} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('header', () => {
  const markupOf = (icon: typeof Sun) => renderToStaticMarkup(createElement(icon, { size: 20 }));
  const themeButton = () => screen.getByRole('button', { name: 'Alternar tema' });

  function ShowTheme() {
    return <output>{useThemeState().theme}</output>;
  }

  it('swaps moon and sun at once on toggle, stores only the chosen theme', async () => {
    render(
      <ThemeStateProvider>
        <AppHeader />
        <ShowTheme />
      </ThemeStateProvider>,
    );
    expect(screen.getByRole('status')).toHaveTextContent('white');
    expect(themeButton().querySelector('svg')!.outerHTML).toBe(markupOf(Moon));
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();

    await userEvent.click(themeButton());
    expect(screen.getByRole('status')).toHaveTextContent('g100');
    expect(themeButton().querySelector('svg')!.outerHTML).toBe(markupOf(Sun));
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('g100');

    await userEvent.click(themeButton());
    expect(themeButton().querySelector('svg')!.outerHTML).toBe(markupOf(Moon));
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('white');
  });

  it('starts dark with the sun on a dark system when nothing valid is stored', () => {
    stubMatchMedia(true);
    localStorage.setItem(THEME_STORAGE_KEY, 'g90');
    render(
      <ThemeStateProvider>
        <AppHeader />
      </ThemeStateProvider>,
    );
    expect(themeButton().querySelector('svg')!.outerHTML).toBe(markupOf(Sun));
    // Ignored, but left in place until a switch overwrites it.
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('g90');
  });

  it('has the product link, the label, and a logout that posts at once', async () => {
    render(<AppHeader />);
    expect(screen.getByRole('banner', { name: 'Velumo Desktop' })).toBeInTheDocument();
    const link = screen.getByRole('link', { name: 'Halvik Velumo' });
    expect(link.textContent).toBe('Halvik\u00a0Velumo');
    expect(link).toHaveAttribute('href', '#/');
    await userEvent.click(screen.getByRole('button', { name: 'Sair' }));
    expect(client.logout).toHaveBeenCalledTimes(1);
  });

  it('a failed logout shows the agent\'s text as text until closed; a retry clears it', async () => {
    client.logout.mockRejectedValueOnce(new Error('<b>refused</b>'));
    render(<AppHeader />);
    await userEvent.click(screen.getByRole('button', { name: 'Sair' }));
    const shown = await screen.findByText('<b>refused</b>');
    expect(shown.querySelector('b')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: /close|fechar/i }));
    expect(screen.queryByText('<b>refused</b>')).toBeNull();

    client.logout.mockRejectedValueOnce(new Error('HTTP 500'));
    await userEvent.click(screen.getByRole('button', { name: 'Sair' }));
    expect(await screen.findByText('HTTP 500')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Sair' }));
    expect(screen.queryByText('HTTP 500')).toBeNull();
  });

  it('outside the theme provider: light, and the switch does nothing', async () => {
    render(
      <>
        <AppHeader />
        <ShowTheme />
      </>,
    );
    await userEvent.click(themeButton());
    expect(screen.getByRole('status')).toHaveTextContent('white');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();
  });
});
