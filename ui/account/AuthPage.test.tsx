import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';

const START = {
  user_code: 'WDJB-MJHT',
  verification_uri: 'https://idp.example/realms/velumo/device',
  verification_uri_complete: 'https://idp.example/realms/velumo/device?user_code=WDJB-MJHT',
  expires_in: 600,
  interval: 5,
};

const main = () => within(screen.getByRole('main'));
const logIn = () => main().queryByRole('button', { name: 'Entrar' });
const flowTile = () => main().queryByRole('heading', { name: 'Autorização do Dispositivo' });
const waitingIndicator = () => main().queryByText('Aguardando autenticação...');
const click = (element: HTMLElement | null) => act(async () => void fireEvent.click(element!));
const tagIn = (text: string) => main().getByText(text).closest('.cds--tag');

/** An agent whose sign-in state the test flips; device status answers `device.status`. */
function agentWithSignIn() {
  const agent = installFakeAgent();
  const state = { signedIn: false, device: 'IDLE' };
  agent.on('GET', '/auth/status', () =>
    state.signedIn
      ? { authenticated: true, email: 'ana.souza@hospital.example', hospital_id: 'HSC-0417', expires_at: '2030-01-02T03:04:05Z' }
      : { authenticated: false, email: null, hospital_id: null, expires_at: null },
  );
  agent.on('GET', '/auth/device/status', () => {
    // The agent holds the sign-in from the moment it reports the flow authorised.
    if (state.device === 'AUTHORIZED') state.signedIn = true;
    return { status: state.device };
  });
  agent.on('POST', '/auth/device/start', START);
  agent.on('POST', '/auth/logout', { ok: true });
  return { agent, state };
}

const deviceRequests = (agent: FakeAgent) => agent.requestsTo('/auth/device/status', 'GET').length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('device sign-in', () => {
  it('signs in: loading, signed out, waiting with the codes, authorised, signed in, logged out', async () => {
    const open = vi.fn(() => null);
    vi.stubGlobal('open', open);
    const { agent, state } = agentWithSignIn();
    renderRoute('/auth', { agent });
    expect(main().getByRole('heading', { level: 2, name: 'Autenticação' })).toBeInTheDocument();
    expect(main().getByText('Carregando status de autenticação...')).toBeInTheDocument();
    expect(logIn()).toBeNull();

    await advance(0);
    expect(tagIn('Não Autenticado')).toHaveClass('cds--tag--red');
    expect(deviceRequests(agent)).toBe(1);

    // Off the page's 10 s status polls, so that only a refetch can show the sign-in at once.
    await advance(2000);
    await click(logIn());
    expect(agent.requestsTo('/auth/device/start', 'POST')).toHaveLength(1);
    expect(flowTile()).toBeInTheDocument();
    expect(main().getByRole('img', { name: 'Ler Código QR' }).tagName).toBe('svg');
    expect(main().getByText(START.verification_uri)).toBeInTheDocument();
    expect(main().getByText(START.user_code)).toBeInTheDocument();
    expect(waitingIndicator()).toBeInTheDocument();
    expect(logIn()).toBeNull();
    // The browser opens only when asked to.
    expect(open).not.toHaveBeenCalled();
    await click(main().getByRole('button', { name: 'Abrir navegador' }));
    expect(open).toHaveBeenCalledWith(START.verification_uri_complete, '_blank', 'noopener,noreferrer');
    // Waiting: a request at once, then one every 5 s; a refused or expired flow keeps it waiting.
    expect(deviceRequests(agent)).toBe(2);
    state.device = 'EXPIRED';
    await advance(5000);
    expect(deviceRequests(agent)).toBe(3);
    expect(waitingIndicator()).toBeInTheDocument();

    // Authorised at the poll at 12 s: the flow ends and the account shows at once, read by
    // the refetch (the page's own poll came at 10 s, before the sign-in).
    state.device = 'AUTHORIZED';
    await advance(5000);
    expect(flowTile()).toBeNull();
    expect(tagIn('Autenticado')).toHaveClass('cds--tag--green');
    expect(main().getByText('ana.souza@hospital.example')).toBeInTheDocument();
    expect(main().getByText('HSC-0417')).toBeInTheDocument();
    expect(main().getByText(new Date('2030-01-02T03:04:05Z').toLocaleString())).toBeInTheDocument();
    expect(logIn()).toBeNull();
    const polledAfterwards = deviceRequests(agent);
    await advance(20_000);
    expect(deviceRequests(agent)).toBe(polledAfterwards);

    state.signedIn = false;
    await click(main().getByRole('button', { name: 'Sair' }));
    expect(agent.requestsTo('/auth/logout', 'POST')).toHaveLength(1);
    expect(tagIn('Não Autenticado')).toHaveClass('cds--tag--red');
    expect(logIn()).toBeEnabled();
  });

  it('an AUTHORIZED left over from an earlier sign-in never ends the new one', async () => {
    const { agent, state } = agentWithSignIn();
    state.device = 'AUTHORIZED';
    let answerNewFlow: (value: unknown) => void = () => {};
    renderRoute('/auth', { agent });
    await advance(0);
    // The new flow's first status reply is slow; only the old AUTHORIZED is held meanwhile.
    agent.on('GET', '/auth/device/status', () => new Promise((resolve) => (answerNewFlow = resolve)));
    await click(logIn());
    await advance(1000);
    expect(flowTile()).toBeInTheDocument();
    expect(waitingIndicator()).toBeInTheDocument();

    answerNewFlow({ status: 'PENDING' });
    await advance(0);
    expect(waitingIndicator()).toBeInTheDocument();
    agent.on('GET', '/auth/device/status', { status: 'AUTHORIZED' });
    await advance(5000);
    expect(flowTile()).toBeNull();
  });

  it('Cancel clears the flow on the page only; a new Log In starts again with new codes', async () => {
    const { agent } = agentWithSignIn();
    renderRoute('/auth', { agent });
    await advance(0);
    await click(logIn());
    await click(main().getByRole('button', { name: 'Cancelar' }));
    expect(flowTile()).toBeNull();
    expect(logIn()).toBeEnabled();
    expect(agent.requests.filter((r) => r.method === 'POST').map((r) => r.pathname)).toEqual(['/auth/device/start']);
    const polled = deviceRequests(agent);
    await advance(15_000);
    expect(deviceRequests(agent)).toBe(polled);

    agent.on('POST', '/auth/device/start', { ...START, user_code: 'PQRS-TVWX', verification_uri_complete: `${START.verification_uri}?user_code=PQRS-TVWX` });
    await click(logIn());
    expect(agent.requestsTo('/auth/device/start', 'POST')).toHaveLength(2);
    expect(main().getByText('PQRS-TVWX')).toBeInTheDocument();
    expect(main().queryByText('WDJB-MJHT')).toBeNull();
  });

  it('an authorisation ends the flow with one re-read of the account, also when React draws twice', async () => {
    const { agent, state } = agentWithSignIn();
    renderRoute('/auth', { agent, strict: true });
    await advance(2000);
    await click(logIn());
    const before = agent.requestsTo('/auth/status').length;
    state.device = 'AUTHORIZED';
    await advance(5000);
    expect(flowTile()).toBeNull();
    expect(tagIn('Autenticado')).toHaveClass('cds--tag--green');
    // Drawing has no side effects: the doubled draws of strict mode ask for the account once.
    expect(agent.requestsTo('/auth/status').length - before).toBe(1);
  });

  it('leaving the page during a flow discards it', async () => {
    const { agent } = agentWithSignIn();
    const { go } = renderRoute('/auth', { agent });
    await advance(0);
    await click(logIn());
    await go('/logs');
    await go('/auth');
    await advance(0);
    expect(flowTile()).toBeNull();
    expect(logIn()).toBeEnabled();
    expect(agent.requestsTo('/auth/device/start', 'POST')).toHaveLength(1);
  });

  it('signed in elsewhere while waiting: the polling and the indicator stop, the codes stay', async () => {
    const { agent, state } = agentWithSignIn();
    state.device = 'PENDING';
    renderRoute('/auth', { agent });
    await advance(0);
    await click(logIn());
    state.signedIn = true;
    await advance(10_000);
    expect(tagIn('Autenticado')).toHaveClass('cds--tag--green');
    expect(waitingIndicator()).toBeNull();
    expect(flowTile()).toBeInTheDocument();
    const polled = deviceRequests(agent);
    await advance(30_000);
    expect(deviceRequests(agent)).toBe(polled);
  });
});

describe('failures', () => {
  it.each<[string, unknown, string]>([
    ['a refusal shows its text', reply(409, 'Cannot start sign-in: auth.keycloak_url is not an http(s) address'), 'Cannot start sign-in: auth.keycloak_url is not an http(s) address'],
    ['an empty refusal shows its status', reply(500), 'HTTP 500'],
    ['an unreachable agent', new Error('Load failed'), 'Load failed'],
    ['a reply without the complete address', { user_code: 'WDJB-MJHT', verification_uri: START.verification_uri }, 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: verification_uri_complete.'],
    ['empty or non-text codes', { user_code: '', verification_uri: 7, verification_uri_complete: START.verification_uri_complete }, 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: user_code, verification_uri.'],
    ['a reply that is not an object', 'started', 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: user_code, verification_uri, verification_uri_complete.'],
    ['addresses that are not web addresses', { ...START, verification_uri: 'file:///etc/passwd', verification_uri_complete: 'javascript:alert(1)//' }, 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: verification_uri, verification_uri_complete.'],
  ])('a failed start: %s, closable, Log In usable again, no flow', async (_name, answer, message) => {
    const { agent } = agentWithSignIn();
    agent.on('POST', '/auth/device/start', answer);
    renderRoute('/auth', { agent });
    await advance(0);
    await click(logIn());
    const notification = main().getByText(message).closest('.cds--inline-notification') as HTMLElement;
    expect(notification.querySelector('.cds--inline-notification__title')).toHaveTextContent(/^Erro$/);
    expect(flowTile()).toBeNull();
    expect(main().queryByRole('img')).toBeNull();
    expect(logIn()).toBeEnabled();

    await click(within(notification).getByRole('button'));
    expect(main().queryByText(message)).toBeNull();
  });

  it('a failed log-out shows its text and keeps the signed-in view', async () => {
    const { agent, state } = agentWithSignIn();
    state.signedIn = true;
    agent.on('POST', '/auth/logout', reply(503, 'Agent is shutting down'));
    renderRoute('/auth', { agent });
    await advance(0);
    await click(main().getByRole('button', { name: 'Sair' }));
    expect(main().getByText('Agent is shutting down')).toBeInTheDocument();
    expect(tagIn('Autenticado')).toHaveClass('cds--tag--green');
    expect(main().getByRole('button', { name: 'Sair' })).toBeEnabled();
  });

  it('an agent that cannot be reached: a warning and a disabled Log In, until it answers', async () => {
    const agent = installFakeAgent();
    agent.reachable = false;
    renderRoute('/auth', { agent });
    await advance(0);
    expect(main().getByText('Serviço indisponível')).toBeInTheDocument();
    expect(main().getByText('Não foi possível conectar ao serviço Velumo. Verifique se está em execução.')).toBeInTheDocument();
    expect(main().queryByText('Status')).toBeNull();
    expect(logIn()).toBeDisabled();

    agent.reachable = true;
    await advance(10_000);
    expect(main().queryByText('Serviço indisponível')).toBeNull();
    expect(tagIn('Não Autenticado')).toHaveClass('cds--tag--red');
    expect(logIn()).toBeEnabled();
  });

  it('a failed status poll after a reply keeps the last view', async () => {
    const { agent, state } = agentWithSignIn();
    state.signedIn = true;
    renderRoute('/auth', { agent });
    await advance(0);
    agent.reachable = false;
    await advance(10_000);
    expect(tagIn('Autenticado')).toHaveClass('cds--tag--green');
    expect(main().queryByText('Serviço indisponível')).toBeNull();
  });
});

describe('account lines', () => {
  it('shows each non-empty member as text, never as markup', async () => {
    const agent = installFakeAgent();
    agent.on('GET', '/auth/status', { authenticated: true, email: '<b>ana</b>@x', hospital_id: '', expires_at: null });
    renderRoute('/auth', { agent });
    await advance(0);
    const lines = main().getByText('<b>ana</b>@x').closest('div')!;
    expect(lines.querySelectorAll('p')).toHaveLength(1);
    expect(lines.querySelector('b')).toBeNull();
    expect(main().queryByText('ID do Hospital:')).toBeNull();
    expect(main().queryByText('Token expira em:')).toBeNull();
  });
});
