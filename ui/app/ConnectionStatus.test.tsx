import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchState } from '../client/serviceLocator';
import type { TokenState } from '../client/token';
import { FAKE_TOKEN, installFakeAgent } from '../test/fakeAgent';
import { advance } from '../test/timers';
import { ConnectionStatus } from './ConnectionStatus';
import { useHealth } from '../client/sources';

// The header polls /health and hands the state down.
function PolledStatus() {
  return <ConnectionStatus health={useHealth(5000)} />;
}

// The component reads three page-wide states; here each is set by the test.
const client = vi.hoisted(() => ({
  health: { data: null as unknown, connected: false },
  token: { file: { kind: 'present' }, verdict: 'accepted' } as TokenState,
  search: { searching: false, ports: [], found: null, finishedAt: null } as SearchState,
}));
vi.mock('../client/sources', () => ({ useHealth: () => client.health }));
vi.mock('../client/connection', () => ({
  useTokenState: () => client.token,
  useAgentSearch: () => client.search,
}));

const TOKEN_PATH = '/Library/Application Support/Halvik/Velumo/ipc.token';

beforeEach(() => {
  client.health = { data: null, connected: false };
  client.token = { file: { kind: 'present' }, verdict: 'accepted' };
  client.search = { searching: false, ports: [], found: null, finishedAt: null };
});

function tagOf(text: string) {
  const tag = screen.getByText(text).closest('.cds--tag')!;
  const colour = [...tag.classList].find((c) => /^cds--tag--(red|green)$/.test(c))?.replace('cds--tag--', '');
  return { text: tag.textContent, colour, button: tag.tagName === 'BUTTON' };
}

describe('connection tag', () => {
  it.each<[string, boolean, unknown, TokenState['verdict'], string, string, boolean]>([
    ['before the first reply', false, null, 'unchecked', 'Desconectado', 'red', true],
    ['connected with a version', true, { version: '2.3.1' }, 'accepted', 'Connected v2.3.1', 'green', false],
    ['connected without a version', true, {}, 'accepted', 'Connected v?', 'green', false],
    ['connected with a null version', true, { version: null }, 'accepted', 'Connected v?', 'green', false],
    ['a malformed version is not shown', true, { version: { major: 2 } }, 'accepted', 'Connected v?', 'green', false],
    ['after a failed request', false, null, 'accepted', 'Desconectado', 'red', true],
    ['/health answers but the token is refused', true, { version: '2.4.0' }, 'refused', 'Desconectado: token recusado', 'red', true],
    ['/health answers, the token not yet taken since', true, { version: '2.4.0' }, 'unchecked', 'Desconectado: verificando o token', 'red', true],
    ['unreachable wins over a refusal seen earlier', false, null, 'refused', 'Desconectado', 'red', true],
  ])('%s', (_name, connected, data, verdict, text, colour, button) => {
    client.health = { data, connected };
    client.token = { ...client.token, verdict };
    render(<PolledStatus />);
    expect(tagOf(text)).toEqual({ text, colour, button });
  });
});

describe('the panel that says why', () => {
  const tag = () => screen.getByRole('button', { name: /^Desconectado/ });
  const panel = () => screen.getByRole('region', { name: 'Por que o serviço não está conectado' });

  it('opens on a click and lists what each port answered, the token file and what to try', async () => {
    client.search = {
      searching: false,
      found: null,
      finishedAt: 1,
      ports: [
        { port: 19400, answer: 'not-agent', status: 404 },
        { port: 19401, answer: 'not-agent' },
        { port: 19402, answer: 'no-answer' },
        ...Array.from({ length: 8 }, (_, i) => ({ port: 19403 + i, answer: 'refused' as const })),
      ],
    };
    render(<PolledStatus />);
    expect(tag()).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByRole('region')).toBeNull();
    await userEvent.click(tag());
    expect(tag()).toHaveAttribute('aria-expanded', 'true');
    expect(document.getElementById(tag().getAttribute('aria-controls')!)).toContainElement(panel());

    const lines = within(panel()).getAllByRole('listitem').map((li) => li.textContent);
    expect(lines.slice(0, 4)).toEqual([
      '19400outro programa, não o serviço (HTTP 404)',
      '19401outro programa, não o serviço',
      '19402sem resposta em 300 ms',
      '19403recusada: nada escuta',
    ]);
    expect(panel()).toHaveTextContent('O Velumo Service não responde.');
    expect(panel()).toHaveTextContent('Arquivo de tokenencontrado e lido');
    expect(lines.slice(11)).toEqual([
      'Verifique se o Velumo Service está em execução; inicie-o ou reinicie-o.',
      'O serviço deve escutar em 127.0.0.1, numa porta de 19400 a 19410.',
      'Outro programa ocupa uma porta dessa faixa; se o serviço não iniciar, libere a porta.',
      'O painel continua procurando e se reconecta sozinho; não é preciso reabri-lo.',
    ]);
  });

  it.each<[string, TokenState['file'], string, string | null]>([
    ['missing', { kind: 'missing', text: `Cannot read token file ${TOKEN_PATH}: No such file or directory` }, 'ausente', 'Reinicie o Velumo Service: ele grava um novo arquivo de token ao iniciar.'],
    ['malformed', { kind: 'malformed', text: `Token file at ${TOKEN_PATH} has unexpected format (expected 64 hex chars)` }, 'com formato inválido', 'Reinicie o Velumo Service: ele grava um novo arquivo de token ao iniciar.'],
    ['unreadable', { kind: 'unreadable', text: `Cannot read token file ${TOKEN_PATH}: Permission denied` }, 'ilegível', 'Reinicie o Velumo Service: ele grava um novo arquivo de token ao iniciar.'],
    ['no host', { kind: 'no-host' }, 'indisponível: a página está aberta fora do aplicativo do painel', 'Abra o aplicativo do painel: uma página no navegador não pode ler o token.'],
    ['no answer', { kind: 'no-answer' }, 'o aplicativo não respondeu', null],
  ])('token file %s: its status, the host\'s text as it came, and the advice', async (_name, file, status, hint) => {
    client.health = { data: { version: '2.4.0' }, connected: true };
    client.token = { file, verdict: 'refused' };
    client.search = { searching: false, found: 19400, finishedAt: 1, ports: [{ port: 19400, answer: 'agent' }] };
    render(<PolledStatus />);
    await userEvent.click(tag());
    expect(panel()).toHaveTextContent('O Velumo Service responde, mas recusa o token.');
    expect(panel()).toHaveTextContent('19400o serviço');
    expect(within(panel()).getByText(status)).toBeInTheDocument();
    if ('text' in file) expect(within(panel()).getByText(file.text)).toHaveClass('connection-panel__detail');
    const hints = within(panel()).getAllByRole('listitem').slice(1).map((li) => li.textContent);
    if (hint) expect(hints).toContain(hint);
    // A refused token is not a missing service.
    expect(hints).not.toContain('Verifique se o Velumo Service está em execução; inicie-o ou reinicie-o.');
  });

  it('shows a host text with markup as text', async () => {
    client.token = { file: { kind: 'unreadable', text: 'Cannot read token file <b>x</b>: <img src=x onerror=alert(1)>' }, verdict: 'accepted' };
    render(<PolledStatus />);
    await userEvent.click(tag());
    const detail = within(panel()).getByText(/^Cannot read token file/);
    expect(detail.textContent).toBe('Cannot read token file <b>x</b>: <img src=x onerror=alert(1)>');
    expect(detail.querySelector('b, img')).toBeNull();
  });

  it('says it is searching until the first search has ended', async () => {
    client.search = { searching: true, ports: [], found: null, finishedAt: null };
    render(<PolledStatus />);
    await userEvent.click(tag());
    expect(within(panel()).getByText('Procurando...')).toBeInTheDocument();
  });

  it('works from the keyboard: Enter opens, Escape closes, Space opens, Tab away closes', async () => {
    render(
      <>
        <PolledStatus />
        <button type="button">next</button>
      </>,
    );
    await userEvent.tab();
    expect(tag()).toHaveFocus();
    await userEvent.keyboard('{Enter}');
    expect(panel()).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('region')).toBeNull();
    expect(tag()).toHaveFocus();
    await userEvent.keyboard(' ');
    expect(panel()).toBeInTheDocument();
    // Into the panel (it scrolls when taller than the window), then out: it closes.
    await userEvent.tab();
    expect(panel()).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole('button', { name: 'next' })).toHaveFocus();
    expect(screen.queryByRole('region')).toBeNull();
  });

  it('closes on a click elsewhere and on a second click of the tag', async () => {
    render(
      <>
        <PolledStatus />
        <p>elsewhere</p>
      </>,
    );
    await userEvent.click(tag());
    await userEvent.click(screen.getByText('elsewhere'));
    expect(screen.queryByRole('region')).toBeNull();
    await userEvent.click(tag());
    await userEvent.click(tag());
    expect(screen.queryByRole('region')).toBeNull();
  });

  it('goes away with the problem: connected again, the green tag and no panel', async () => {
    const { rerender } = render(<PolledStatus />);
    await userEvent.click(tag());
    client.health = { data: { version: '2.4.0' }, connected: true };
    rerender(<PolledStatus />);
    expect(screen.queryByRole('region')).toBeNull();
    expect(screen.getByText('Connected v2.4.0')).toBeInTheDocument();
  });
});

afterEach(async () => {
  await act(async () => {});
});

// The real data layer under the header: the page load's token and agent search, against a fake agent.
describe('the header against an agent that restarts', () => {
  // The desktop notification watcher's own summary poll would add requests these counts do not expect.
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.setItem('velumo-notifications', 'off');
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.removeItem('velumo-notifications');
  });

  async function freshPage() {
    vi.doUnmock('../client/sources');
    vi.doUnmock('../client/connection');
    vi.resetModules();
    return import('../test/renderRoute');
  }
  const tagText = () => screen.getByRole('banner').querySelector('.cds--tag')!.textContent;

  /** Every text the connection tag shows from now on, in order. */
  function watchTag() {
    const seen: string[] = [];
    const note = () => {
      const text = screen.queryByRole('banner')?.querySelector('.cds--tag')?.textContent ?? '';
      if (seen.at(-1) !== text) seen.push(text);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    return seen;
  }

  it('a new token on the same port: the refused request asks the host and goes again at once with the new token', async () => {
    const agent = installFakeAgent({ token: FAKE_TOKEN }).on('GET', '/config', {});
    const file = { token: FAKE_TOKEN };
    const invoke = vi.fn(() => Promise.resolve(file.token));
    const { renderRoute } = await freshPage();
    renderRoute('/nowhere', { agent, bridge: invoke });
    await advance(0);
    expect(tagText()).toBe('Connected v9.9.9-test');
    const seen = watchTag();

    // The agent restarts on the same port with a fresh token, written to the file.
    agent.token = '1'.repeat(64);
    file.token = agent.token;
    agent.clearLog();
    await advance(10_000);
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(agent.requestsTo('/auth/status').map((r) => r.headers.get('X-IPC-Token'))).toEqual([FAKE_TOKEN, agent.token]);
    expect(seen).toEqual(['Connected v9.9.9-test', 'Desconectado: token recusado', 'Connected v9.9.9-test']);
  });

  it('a token the agent never takes: "token refused" stays, and the host is asked at most once per 5 s', async () => {
    const agent = installFakeAgent({ token: FAKE_TOKEN }).on('GET', '/config', {}).on('GET', '/status/summary', {});
    const invoke = vi.fn(() => Promise.resolve('9'.repeat(64)));
    const { renderRoute } = await freshPage();
    renderRoute('/', { agent, bridge: invoke });
    await advance(60_000);
    expect(tagText()).toBe('Desconectado: token recusado');
    expect(invoke.mock.calls.length).toBeGreaterThan(5);
    expect(invoke.mock.calls.length).toBeLessThanOrEqual(1 + 60_000 / 5000);
  });

  it('back on the same port after an outage with a new token: not Connected before the agent took the token', async () => {
    const agent = installFakeAgent({ token: FAKE_TOKEN }).on('GET', '/config', {});
    const file = { token: FAKE_TOKEN };
    const { renderRoute } = await freshPage();
    renderRoute('/nowhere', { agent, bridge: () => Promise.resolve(file.token) });
    await advance(1000);
    agent.reachable = false;
    await advance(11_000);
    expect(tagText()).toBe('Desconectado');
    agent.token = '2'.repeat(64);
    file.token = agent.token;
    agent.reachable = true;
    const seen = watchTag();
    // /health answers again (15 s), but nothing has shown that the token is good.
    await advance(4000);
    expect(tagText()).toBe('Desconectado: verificando o token');
    // The auth poll (20 s) is refused, the host hands over the new token, the poll goes again.
    await advance(5000);
    expect(tagText()).toBe('Connected v9.9.9-test');
    expect(seen).toEqual([
      'Desconectado',
      'Desconectado: verificando o token',
      'Desconectado: token recusado',
      'Connected v9.9.9-test',
    ]);
  });

  it('an agent that moved: Desconectado, then found on its new port, and Connected again', async () => {
    const { renderRoute } = await freshPage();
    const first = installFakeAgent({ token: FAKE_TOKEN }).on('GET', '/config', {});
    renderRoute('/nowhere', { agent: first });
    await advance(0);
    expect(tagText()).toBe('Connected v9.9.9-test');

    const moved = installFakeAgent({ port: 19405, token: FAKE_TOKEN }).on('GET', '/config', {});
    await advance(10_000);
    expect(tagText()).toBe('Desconectado');
    fireEvent.click(screen.getByRole('button', { name: 'Desconectado' }));
    await advance(5000);
    expect(moved.requestsTo('/health').length).toBeGreaterThan(0);
    expect(tagText()).toBe('Connected v9.9.9-test');
    expect(screen.queryByRole('region')).toBeNull();
  });
});
