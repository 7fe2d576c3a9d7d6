import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';
import { ConfigurationPage } from './ConfigurationPage';

// Whole pages with the design system's widgets render slowly on a busy machine; these are
// ceilings against a hang, not timings.
vi.setConfig({ testTimeout: 30_000 });
const SLOW = 10_000;

// A document as the agent sends it, with members the dashboard does not know and no sync or delivery.
function agentDocument() {
  return {
    inputs: {
      watch_folders: [
        { path: '/in/ct', enabled: true, recursive: true, delete_after_upload: false, x_vendor: { keep: [1, 2] } },
        { path: '/in/mr', enabled: false, recursive: false, delete_after_upload: true },
      ],
      dicom_scp: { enabled: true, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0', allowlist: ['CT_SIM01', 'MR'], ip_allowlist: [] },
    },
    outputs: {
      mode: 'both',
      folder: { path: '/out', enabled: true, naming_template: null },
      dicom_scu: [{ name: 'TPS', ae_title: 'TPS_MAIN', host: '10.0.0.5', port: 104, calling_aet: null, enabled: true, x_retry: 3 }],
    },
    cloud: { api_base_url: 'https://cloud.example', upload_endpoint: 'https://cloud.example/up', dicomweb_base: null },
    auth: { keycloak_url: 'https://id.example', realm: 'velumo', client_id: 'desk' },
    behavior: { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 },
    storage: { spool_dir: '/spool' },
  };
}

type Doc = ReturnType<typeof agentDocument>;

/** A fake agent that keeps the posted document and hands it out again, as the real one does. */
function configAgent(agent: FakeAgent = installFakeAgent(), initial: unknown = agentDocument()) {
  let stored = initial;
  agent.on('GET', '/config', () => structuredClone(stored));
  agent.on('POST', '/config', (request: { body: string | null }) => {
    stored = JSON.parse(request.body!);
    return { ok: true };
  });
  return {
    agent,
    stored: () => stored as Doc,
    posts: () => agent.requestsTo('/config', 'POST'),
    reads: () => agent.requestsTo('/config', 'GET'),
  };
}

const saveButton = () => screen.getByRole('button', { name: /^(Salvar|Salvando\.\.\.)$/ });
const resetButton = () => screen.getByRole('button', { name: 'Restaurar Padrões' });
const tab = (name: string) => userEvent.click(screen.getByRole('tab', { name }));
const field = (id: string) => document.getElementById(id) as HTMLInputElement;

async function openPage() {
  const setup = configAgent();
  const rendered = renderRoute('/configuration', { agent: setup.agent });
  await screen.findByRole('heading', { level: 2, name: 'Configuração' }, { timeout: SLOW });
  setup.agent.clearLog();
  return { ...setup, ...rendered };
}

async function retype(id: string, text: string) {
  const input = field(id);
  await userEvent.clear(input);
  if (text !== '') await userEvent.type(input, text);
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading', () => {
  it('shows the loading text, then the page with both buttons disabled until the first edit', async () => {
    const setup = configAgent();
    renderRoute('/configuration', { agent: setup.agent });
    expect(screen.getByText('Carregando configurações...')).toBeInTheDocument();
    await screen.findByRole('heading', { level: 2, name: 'Configuração' }, { timeout: SLOW });
    expect(saveButton()).toBeDisabled();
    expect(resetButton()).toBeDisabled();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Entradas', 'Saídas', 'Autenticação', 'Avançado']);
    expect(screen.getByRole('tablist', { name: 'Configuração' })).toBeInTheDocument();

    await tab('Avançado');
    await userEvent.type(field('cloud-api-base'), '/');
    expect(saveButton()).toBeEnabled();
    expect(resetButton()).toBeEnabled();
  });

  it('shows the last error after every attempt failed, and nothing else', async () => {
    vi.useFakeTimers();
    const agent = installFakeAgent();
    agent.on('GET', '/config', () => reply(503, 'agent starting'));
    renderRoute('/configuration', { agent });
    await advance(4000);
    const main = screen.getByRole('main');
    expect(within(main).getByText('Carregando configurações...')).toBeInTheDocument();
    await advance(1000);
    expect(within(main).getByText('agent starting')).toBeInTheDocument();
    expect(within(main).queryByRole('tablist')).toBeNull();
    expect(within(main).queryByRole('button', { name: 'Salvar' })).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['a list', [agentDocument()], 'A configuração do serviço não é um objeto JSON.'],
    ['null', null, 'A configuração do serviço não é um objeto JSON.'],
    ['a section of the wrong type', { ...agentDocument(), outputs: 'both' }, 'outputs tem o tipo errado: esperado object.'],
    ['an entry member of the wrong type', { ...agentDocument(), inputs: { watch_folders: [{ path: 7 }] } }, 'inputs.watch_folders[0].path tem o tipo errado: esperado string.'],
  ])('a reply that is %s shows a clear error and is never posted back', async (_name, document, problem) => {
    const setup = configAgent(installFakeAgent(), document);
    renderRoute('/configuration', { agent: setup.agent });
    const main = screen.getByRole('main');
    expect(await within(main).findByText('Falha ao carregar a configuração', {}, { timeout: SLOW })).toBeInTheDocument();
    expect(within(main).getByText(problem)).toBeInTheDocument();
    expect(within(main).queryByRole('tablist')).toBeNull();
    expect(setup.posts()).toHaveLength(0);
  });
});

describe('reset', () => {
  it('returns every tab to the loaded document, allow-list text included, and sends nothing', async () => {
    const page = await openPage();
    await retype('folder-path-0', '/elsewhere');
    await userEvent.click(screen.getByRole('button', { name: 'Adicionar Pasta' }));
    // The same list, typed differently: reset still shows it joined again.
    await retype('scp-allowlist', 'CT_SIM01,MR ,');
    await tab('Saídas');
    await userEvent.click(screen.getByRole('button', { name: 'Remover Destino' }));
    await tab('Avançado');
    await userEvent.click(screen.getByRole('switch', { name: 'Ativar sincronização de descoberta' }));

    await userEvent.click(resetButton());
    expect(saveButton()).toBeDisabled();
    expect(resetButton()).toBeDisabled();
    expect(field('folder-path-0').value).toBe('/in/ct');
    expect(field('folder-path-2')).toBeNull();
    expect(field('scp-allowlist').value).toBe('CT_SIM01, MR');
    expect(field('scu-host-0').value).toBe('10.0.0.5');
    expect(screen.getByRole('switch', { name: 'Ativar sincronização de descoberta' })).toHaveAttribute('aria-checked', 'false');
    // Nothing but the header's own polls, which keep their rhythm.
    expect(page.agent.requests.filter((r) => r.pathname !== '/health' && r.pathname !== '/auth/status')).toEqual([]);
  });
});

describe('saving', () => {
  it('posts the whole working copy, re-reads it, shows the saved notice for 3 seconds and takes the re-read document', async () => {
    const page = await openPage();
    await retype('folder-path-1', '/in/pet');
    await tab('Avançado');
    await retype('delivery-retry-window', '7200');
    // The agent changes something of its own when it stores the document.
    page.agent.on('POST', '/config', (request: { body: string | null }) => {
      const posted = JSON.parse(request.body!);
      page.agent.on('GET', '/config', { ...posted, cloud: { ...posted.cloud, api_base_url: 'https://stored.example' } });
      return { ok: true };
    });
    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(saveButton());
    });
    await advance(0);

    const [post] = page.posts();
    expect(post!.headers.get('Content-Type')).toBe('application/json');
    const expected = agentDocument() as Record<string, unknown> & Doc;
    expected.inputs.watch_folders[1]!.path = '/in/pet';
    Object.assign(expected, { delivery: { retry_window_secs: 7200 } });
    expect(JSON.parse(post!.body!)).toStrictEqual(expected);
    expect(page.reads()).toHaveLength(1);

    expect(screen.getByText('Configurações salvas')).toBeInTheDocument();
    expect(screen.getByText('Alterações aplicadas com sucesso.')).toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
    expect(resetButton()).toBeDisabled();
    expect(field('cloud-api-base').value).toBe('https://stored.example');
    await advance(2999);
    expect(screen.getByText('Configurações salvas')).toBeInTheDocument();
    await advance(1);
    expect(screen.queryByText('Configurações salvas')).toBeNull();
  });

  it('a timer of an earlier save never hides the notice of a later one', async () => {
    const page = await openPage();
    vi.useFakeTimers();
    const save = async () => {
      await act(async () => fireEvent.click(saveButton()));
      await advance(0);
    };
    fireEvent.change(field('folder-path-0'), { target: { value: '/a' } });
    await save();
    await advance(2000);
    fireEvent.change(field('folder-path-0'), { target: { value: '/b' } });
    expect(screen.queryByText('Configurações salvas')).toBeNull(); // an edit hides it
    await save();
    expect(page.posts()).toHaveLength(2);
    await advance(1500); // the first save's timer has run out now
    expect(screen.getByText('Configurações salvas')).toBeInTheDocument();
    await advance(1500);
    expect(screen.queryByText('Configurações salvas')).toBeNull();
  });

  it('a save that ends after the page is gone leaves no timer behind', async () => {
    const page = await openPage();
    fireEvent.change(field('folder-path-0'), { target: { value: '/a' } });
    let answer: (value: unknown) => void = () => {};
    page.agent.on('POST', '/config', () => new Promise((resolve) => (answer = resolve)));
    vi.useFakeTimers();
    await act(async () => fireEvent.click(saveButton()));
    page.unmount();
    await act(async () => answer({ ok: true }));
    await advance(0);
    expect(page.reads()).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each<[string, unknown, string]>([
    ['a refused request shows its reply text', reply(400, 'Invalid configuration: outputs.mode must be "both"'), 'Invalid configuration: outputs.mode must be "both"'],
    ['an unreachable agent shows the network error', new Error('Load failed'), 'Load failed'],
    ['a 2xx reply with ok false shows its error text', { ok: false, error: 'Disk full' }, 'Disk full'],
    ['a 2xx reply without ok says so', { saved: 'maybe' }, 'O serviço não confirmou o salvamento. Resposta recebida: {"saved":"maybe"}'],
    ['a 2xx reply that is not JSON', reply(200, 'stored', 'text/plain'), 'JSON'],
  ])('%s; the edits stay for another try', async (_name, answer, text) => {
    const page = await openPage();
    await retype('folder-path-0', '/in/new');
    page.agent.on('POST', '/config', answer);
    await userEvent.click(saveButton());

    const alert = await screen.findByText('Falha ao salvar', {}, { timeout: SLOW });
    expect(alert.closest('.cds--inline-notification')).toHaveTextContent(text);
    expect(screen.queryByText('Configurações salvas')).toBeNull();
    expect(field('folder-path-0').value).toBe('/in/new');
    expect(saveButton()).toBeEnabled();
    expect(page.reads()).toHaveLength(0);

    // Corrected and saved again, it goes through.
    const again = configAgent(page.agent);
    await userEvent.click(saveButton());
    expect(await screen.findByText('Configurações salvas', {}, { timeout: SLOW })).toBeInTheDocument();
    expect(again.stored().inputs.watch_folders[0]!.path).toBe('/in/new');
  });

  it('the forms take no edits while a save is in flight', async () => {
    const page = await openPage();
    await retype('folder-path-0', '/in/new');
    let answer: (value: unknown) => void = () => {};
    page.agent.on('POST', '/config', () => new Promise((resolve) => (answer = resolve)));
    await userEvent.click(saveButton());
    expect(saveButton()).toHaveTextContent('Salvando...');
    expect(saveButton()).toBeDisabled();
    expect(resetButton()).toBeDisabled();
    expect(field('folder-path-0')).toHaveAttribute('readonly');
    await userEvent.type(field('folder-path-0'), 'x');
    await userEvent.click(field('folder-recursive-0'));
    expect(field('folder-recursive-0')).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('button', { name: 'Adicionar Pasta' })).toBeDisabled();
    expect(field('folder-path-0').value).toBe('/in/new');

    await act(async () => answer({ ok: false, error: 'busy' }));
    expect(await screen.findByText('busy', {}, { timeout: SLOW })).toBeInTheDocument();
    expect(field('folder-path-0')).not.toHaveAttribute('readonly');
  });
});

describe('the keyboard after Save or Reset', () => {
  it.each<[string, string, unknown, string]>([
    ['a save', 'Salvar', { ok: true }, 'Configurações salvas'],
    ['a refused save', 'Salvar', reply(400, 'Invalid configuration'), 'Falha ao salvar'],
    ['a reset', 'Restaurar Padrões', null, 'Alterações não salvas descartadas.'],
  ])('after %s the focus is on the notice that tells the result, not on the page', async (_name, button, answer, title) => {
    const page = await openPage();
    if (answer !== null) page.agent.on('POST', '/config', answer);
    await retype('folder-path-0', '/in/new');
    screen.getByRole('button', { name: button }).focus();
    await userEvent.keyboard('{Enter}');
    const notice = (await screen.findByText(title, {}, { timeout: SLOW })).closest<HTMLElement>('[role="status"]')!;
    await vi.waitFor(() => expect(notice).toHaveFocus());
  });

  it('the reset notice goes with the next edit', async () => {
    await openPage();
    await retype('folder-path-0', '/in/new');
    await userEvent.click(resetButton());
    expect(screen.getByText('Alterações não salvas descartadas.')).toBeInTheDocument();
    await userEvent.type(field('folder-path-0'), 'x');
    expect(screen.queryByText('Alterações não salvas descartadas.')).toBeNull();
  });
});

describe('save rules', () => {
  it('a refused save names the rule, sends nothing and keeps the message while editing until closed', async () => {
    const page = await openPage();
    await userEvent.click(screen.getByRole('button', { name: 'Adicionar Pasta' }));
    expect(screen.getAllByText('O caminho é obrigatório')).toHaveLength(1);
    await retype('folder-path-2', '   ');
    await userEvent.click(saveButton());
    const notice = screen.getByText('Falha ao salvar').closest('.cds--inline-notification')!;
    expect(notice).toHaveTextContent('Pasta 3 tem caminho vazio.');
    expect(page.posts()).toHaveLength(0);

    await retype('folder-path-2', '/in/pet');
    expect(screen.getByText('Pasta 3 tem caminho vazio.')).toBeInTheDocument();
    await userEvent.click(within(notice as HTMLElement).getByRole('button', { name: /fechar|close/i }));
    expect(screen.queryByText('Pasta 3 tem caminho vazio.')).toBeNull();
    expect(field('folder-path-2').value).toBe('/in/pet');
  });

  it.each<[string, () => Promise<void>, string]>([
    [
      'a destination port above 65535',
      async () => {
        await tab('Saídas');
        await retype('scu-port-0', '70000');
        expect(field('scu-port-0')).toHaveAttribute('data-invalid');
      },
      'Destino SCU 1 tem porta inválida (1-65535).',
    ],
    [
      'an emptied SCP port (stored as 0)',
      async () => {
        await userEvent.clear(field('scp-port'));
      },
      'DICOM SCP \u2014 Porta: A porta deve ser um número entre 1 e 65535.',
    ],
    [
      'a retry window of 59',
      async () => {
        await tab('Avançado');
        await retype('delivery-retry-window', '59');
      },
      'Erro de Validação \u2014 Janela de retry (s): 60\u20132592000',
    ],
  ])('%s is marked and not sent; the edit stays', async (_name, edit, message) => {
    const page = await openPage();
    await edit();
    await userEvent.click(saveButton());
    expect(screen.getByText('Falha ao salvar').closest('.cds--inline-notification')).toHaveTextContent(message);
    expect(page.posts()).toHaveLength(0);
    expect(saveButton()).toBeEnabled();
  });
});

describe('leaving with unsaved edits', () => {
  it('asks first; staying keeps the edits, leaving drops them', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const page = await openPage();
    await page.go('/logs');
    expect(confirm).not.toHaveBeenCalled();
    await page.go('/configuration');
    await screen.findByRole('heading', { level: 2, name: 'Configuração' }, { timeout: SLOW });

    await retype('folder-path-0', '/in/edited');
    await page.go('/logs');
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm.mock.calls[0]).toEqual(['Há alterações não salvas. Sair desta página e descartá-las?']);
    expect(field('folder-path-0').value).toBe('/in/edited');

    confirm.mockReturnValue(true);
    await page.go('/logs');
    expect(field('folder-path-0')).toBeNull();
    await page.go('/configuration');
    await screen.findByRole('heading', { level: 2, name: 'Configuração' }, { timeout: SLOW });
    expect(field('folder-path-0').value).toBe('/in/ct');
  });
});

describe('the authentication tab', () => {
  // Declared as the account panel declares its props, without this folder's types: the page
  // must accept such a panel as it is (the compiler checks that here).
  interface Auth {
    keycloak_url: string;
    realm: string;
    client_id: string;
  }
  interface AccountPanelProps {
    config: { auth: Auth };
    updateDraft: (change: (draft: { auth: Auth }) => void) => void;
    readOnly?: boolean;
  }
  const seen: AccountPanelProps[] = [];
  function StubPanel(props: AccountPanelProps) {
    seen.push(props);
    return (
      <input
        aria-label="keycloak"
        value={props.config.auth.keycloak_url}
        readOnly={props.readOnly ?? false}
        onChange={(event) => {
          const value = event.target.value;
          props.updateDraft((draft) => {
            draft.auth.keycloak_url = value;
          });
        }}
      />
    );
  }

  it('is built with the other tabs once the document is valid, edits through the page and is read-only while saving', async () => {
    seen.length = 0;
    const setup = configAgent();
    let answer: (value: unknown) => void = () => {};
    render(<ConfigurationPage authPanel={StubPanel} />);
    expect(seen).toHaveLength(0);
    const panelField = await screen.findByLabelText('keycloak', {}, { timeout: SLOW });
    // Built while the first tab is selected, only hidden.
    expect(screen.getByRole('tab', { name: 'Entradas' })).toHaveAttribute('aria-selected', 'true');
    expect(panelField.closest('[role=tabpanel]')).toHaveAttribute('hidden');

    fireEvent.change(panelField, { target: { value: 'https://id.other' } });
    expect(saveButton()).toBeEnabled();
    setup.agent.on('POST', '/config', () => new Promise((resolve) => (answer = resolve)));
    await userEvent.click(saveButton());
    expect(seen.at(-1)!.readOnly).toBe(true);
    const body = JSON.parse(setup.posts()[0]!.body!);
    expect(body.auth).toStrictEqual({ keycloak_url: 'https://id.other', realm: 'velumo', client_id: 'desk' });
    // A panel that edits anyway while read-only changes nothing: that edit would be lost when the save ends.
    act(() => seen.at(-1)!.updateDraft((draft) => void (draft.auth.realm = 'lost')));
    await act(async () => answer({ ok: false, error: 'busy' }));
    expect(seen.at(-1)!.readOnly).toBe(false);
    setup.agent.on('POST', '/config', { ok: true });
    await userEvent.click(saveButton());
    expect(JSON.parse(setup.posts()[1]!.body!).auth.realm).toBe('velumo');
  });

  it('is not built while loading or for a document the page cannot show', async () => {
    seen.length = 0;
    configAgent(installFakeAgent(), { inputs: [] });
    render(<ConfigurationPage authPanel={StubPanel} />);
    expect(await screen.findByText('Falha ao carregar a configuração', {}, { timeout: SLOW })).toBeInTheDocument();
    expect(seen).toHaveLength(0);
  });
});
