import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { advance } from '../test/timers';
import { AuthSettingsPanel, type AuthSettingsPanelProps } from './AuthSettingsPanel';

type Draft = AuthSettingsPanelProps['config'] & { other: string };

const START = {
  user_code: 'WDJB-MJHT',
  verification_uri: 'https://idp.example/realms/velumo/device',
  verification_uri_complete: 'https://idp.example/realms/velumo/device?user_code=WDJB-MJHT',
};

/** Stands in for the configuration page: it owns the working copy and copies it on each edit. */
function renderPanel(options: { readOnly?: boolean } = {}) {
  const drafts: Draft[] = [];
  function Page() {
    const [draft, setDraft] = useState<Draft>({
      auth: { keycloak_url: 'https://id.velumo.example', realm: 'velumo', client_id: 'dashboard', extra: 1 } as Draft['auth'],
      other: 'kept',
    });
    return (
      <AuthSettingsPanel
        config={draft}
        readOnly={options.readOnly}
        updateDraft={(change) =>
          setDraft((previous) => {
            const next = structuredClone(previous);
            change(next);
            drafts.push(next);
            return next;
          })
        }
      />
    );
  }
  render(<Page />);
  return drafts;
}

const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })));
const requestsTo = (agent: FakeAgent, path: string) => agent.requestsTo(path).length;

let agent: FakeAgent;
let openSpy: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.useFakeTimers();
  agent = installFakeAgent();
  agent.on('POST', '/auth/device/start', START);
  agent.on('GET', '/auth/device/status', { status: 'PENDING' });
  agent.on('POST', '/auth/logout', { ok: true });
  openSpy = vi.fn(() => null);
  vi.stubGlobal('open', openSpy);
});
afterEach(() => vi.useRealTimers());

describe('identity-provider settings', () => {
  it('each keystroke sets one member exactly as typed and keeps the rest', async () => {
    const drafts = renderPanel();
    for (const [label, member, typed] of [
      ['URL do Keycloak', 'keycloak_url', '  https://idp.example/  '],
      ['Realm', 'realm', ''],
      ['Client ID', 'client_id', 'painel'],
    ] as const) {
      fireEvent.change(screen.getByLabelText(label), { target: { value: typed } });
      expect(drafts.at(-1)!.auth[member]).toBe(typed);
      expect(screen.getByLabelText(label)).toHaveValue(typed);
    }
    expect(drafts.at(-1)).toEqual({
      auth: { keycloak_url: '  https://idp.example/  ', realm: '', client_id: 'painel', extra: 1 },
      other: 'kept',
    });
    // Edits are the page's to save: the panel sends nothing.
    expect(agent.requests.filter((r) => r.method === 'POST')).toEqual([]);
  });

  it('is read-only while the page saves', () => {
    renderPanel({ readOnly: true });
    for (const id of ['auth-keycloak-url', 'auth-realm', 'auth-client-id']) {
      expect(document.getElementById(id)).toHaveAttribute('readonly');
    }
  });
});

describe('sign-in from the panel', () => {
  it('polls the status every 5 s; a start opens the browser at once and waits, polling every 3 s', async () => {
    renderPanel();
    await advance(0);
    expect(requestsTo(agent, '/auth/status')).toBe(1);
    expect(requestsTo(agent, '/auth/device/status')).toBe(1);
    await advance(5000);
    expect(requestsTo(agent, '/auth/status')).toBe(2);
    expect(requestsTo(agent, '/auth/device/status')).toBe(1);

    await click('Login com Device Flow');
    expect(openSpy).toHaveBeenCalledWith(START.verification_uri_complete, '_blank', 'noopener,noreferrer');
    expect(screen.getByText('Insira o código WDJB-MJHT no navegador.')).toBeInTheDocument();
    const link = screen.getByRole('link', { name: 'Uma janela do navegador deve ter aberto. Se não, clique aqui.' });
    expect(link).toHaveAttribute('href', START.verification_uri_complete);
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(screen.getByText('Aguardando autenticação...')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Login com Device Flow' })).toBeNull();
    const polled = requestsTo(agent, '/auth/device/status');
    await advance(9000);
    expect(requestsTo(agent, '/auth/device/status')).toBe(polled + 3);

    // Authorised: the flow ends; the signed-in view follows the next periodic status.
    agent.on('GET', '/auth/device/status', { status: 'AUTHORIZED' });
    agent.on('GET', '/auth/status', { authenticated: true, email: 'ana@hospital.example', hospital_id: 'HSC-0417', expires_at: '2030-01-02T03:04:05Z' });
    await advance(3000);
    expect(screen.queryByText('Aguardando autenticação...')).toBeNull();
    // Nothing is read at once: only the periodic status polls, at 0, 5, 10 and 15 s.
    expect(requestsTo(agent, '/auth/status')).toBe(4);
    await advance(5000);
    expect(screen.getByText('Autenticado')).toBeInTheDocument();
    expect(screen.getByText('ana@hospital.example')).toBeInTheDocument();
    expect(screen.getByText('HSC-0417').tagName).toBe('STRONG');
    expect(screen.getByText(`Expira: ${new Date('2030-01-02T03:04:05Z').toLocaleString()}`)).toBeInTheDocument();
    const afterSignIn = requestsTo(agent, '/auth/device/status');
    await advance(30_000);
    expect(requestsTo(agent, '/auth/device/status')).toBe(afterSignIn);
  });

  it('signed in before the device status says so: the signed-in view shows and the flow still polls every 3 s', async () => {
    renderPanel();
    await advance(0);
    await click('Login com Device Flow');
    agent.on('GET', '/auth/status', { authenticated: true, email: 'ana@hospital.example' });
    await advance(5000);
    expect(screen.getByText('ana@hospital.example')).toBeInTheDocument();
    const polled = requestsTo(agent, '/auth/device/status');
    await advance(6000);
    expect(requestsTo(agent, '/auth/device/status')).toBe(polled + 2);
  });

  it('an AUTHORIZED from an earlier sign-in does not end a new one', async () => {
    agent.on('GET', '/auth/device/status', { status: 'AUTHORIZED' });
    renderPanel();
    await advance(0);
    agent.on('GET', '/auth/device/status', () => new Promise(() => {}));
    await click('Login com Device Flow');
    await advance(1000);
    expect(screen.getByText('Aguardando autenticação...')).toBeInTheDocument();
  });

  it.each<[string, unknown, string]>([
    ['a refusal', reply(409, 'Cannot start sign-in: auth.realm is empty'), 'Cannot start sign-in: auth.realm is empty'],
    ['an incomplete reply', { user_code: 'WDJB-MJHT', verification_uri: START.verification_uri }, 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: verification_uri_complete.'],
    ['a complete address that is not a web address', { ...START, verification_uri_complete: 'javascript:alert(document.domain)//' }, 'A resposta do serviço ao iniciar o login não traz um valor utilizável para: verification_uri_complete.'],
  ])('a failed start (%s) is shown near the button, which works again; no browser opens', async (_name, answer, message) => {
    agent.on('POST', '/auth/device/start', answer);
    renderPanel();
    await advance(0);
    await click('Login com Device Flow');
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(openSpy).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Login com Device Flow' })).toBeEnabled();
  });

  it('an agent that cannot be reached leaves the sign-in button usable', async () => {
    agent.reachable = false;
    renderPanel();
    await advance(0);
    expect(screen.getByText('Não Autenticado')).toBeInTheDocument();
    expect(screen.getByText('Login necessário para enviar estudos.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Login com Device Flow' })).toBeEnabled();
  });
});

describe('signed in', () => {
  it('without an e-mail shows the title only; a failed log-out is shown and the view stays', async () => {
    agent.on('GET', '/auth/status', { authenticated: true, email: null, hospital_id: '', expires_at: null });
    agent.on('POST', '/auth/logout', reply(503, 'Agent is shutting down'));
    renderPanel();
    await advance(0);
    const notification = screen.getByText('Autenticado').closest('.cds--inline-notification') as HTMLElement;
    expect(notification.querySelector('.cds--inline-notification__text-wrapper')).toHaveTextContent(/^Autenticado$/);
    expect(screen.queryByText(/ID do Hospital/)).toBeNull();
    expect(screen.queryByText(/Expira/)).toBeNull();

    await click('Sair');
    expect(agent.requestsTo('/auth/logout', 'POST')).toHaveLength(1);
    const failure = screen.getByText('Agent is shutting down').closest('.cds--inline-notification')!;
    expect(failure.querySelector('.cds--inline-notification__title')).toHaveTextContent(/^Erro$/);
    expect(screen.getByRole('button', { name: 'Sair' })).toBeEnabled();
  });
});
