import { screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';
import { baseDocument } from './formHarness';
import type { ServiceConfig } from './serviceConfig';

// Whole pages with the design system's widgets render slowly on a busy machine; these are
// ceilings against a hang, not timings.
vi.setConfig({ testTimeout: 30_000 });
const SLOW = 10_000;

afterEach(() => vi.useRealTimers());

function fullDocument(): ServiceConfig {
  return {
    ...baseDocument(),
    inputs: {
      watch_folders: [
        { path: '/in/ct', enabled: true, recursive: true, delete_after_upload: false },
        { path: '/in/mr', enabled: false, recursive: false, delete_after_upload: true },
      ],
      dicom_scp: { enabled: false, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0', allowlist: ['SECRETLESS'], ip_allowlist: [] },
    },
    outputs: {
      mode: 'tps_only',
      folder: { path: '/out', enabled: true, naming_template: '{PatientID}' },
      dicom_scu: [
        { name: 'TPS', ae_title: 'TPS_MAIN', host: '10.0.0.5', port: 104, calling_aet: 'CALLER', enabled: true },
        { name: 'Archive', ae_title: 'ARCH', host: 'arch.local', port: 4242, calling_aet: null, enabled: false },
        { name: '', ae_title: 'WS', host: 'ws', port: 11112, enabled: true },
      ],
    },
    behavior: { series_idle_timeout_seconds: 120, max_files_per_chunk: 500, poll_interval_secs: 30 },
    sync: { enabled: true },
  };
}

async function open(document: unknown) {
  const agent = installFakeAgent().on('GET', '/config', document);
  const page = renderRoute('/settings', { agent });
  await screen.findByRole('heading', { level: 2, name: 'Configurações' }, { timeout: SLOW });
  return { ...page, main: screen.getByRole('main') };
}

/** The rows of the list under a section heading, as text per cell. */
function rows(list: HTMLElement): string[][] {
  return [...list.querySelectorAll('.cds--structured-list-row')].map((row) =>
    [...row.querySelectorAll('.cds--structured-list-td, .cds--structured-list-th')].map((cell) => cell.textContent ?? ''),
  );
}
const listsOf = (heading: string) => {
  const section = screen.getByRole('heading', { level: 4, name: heading }).closest('.settings-section') as HTMLElement;
  return [...section.querySelectorAll<HTMLElement>('.cds--structured-list')];
};

describe('settings summary', () => {
  it('shows the five sections with the values as they are in the document', async () => {
    const { main, agent } = await open(fullDocument());
    expect(rows(listsOf('Nuvem')[0]!)).toEqual([
      ['URL da Nuvem', 'https://cloud.example'],
      ['Endpoint de Envio', 'https://cloud.example/up'],
    ]);
    expect(rows(listsOf('Autenticação')[0]!)).toEqual([
      ['URL do Keycloak', 'https://id.example'],
      ['Realm', 'velumo'],
      ['Client ID', 'desk'],
    ]);
    const [folders, scp] = listsOf('Entradas');
    expect(rows(folders!)).toEqual([
      ['Caminho', 'Recursivo', 'Apagar Após'],
      ['/in/ct', 'Sim', 'Não'],
      ['/in/mr', 'Não', 'Sim'],
    ]);
    expect(rows(scp!)).toEqual([
      ['Habilitado', 'Não'],
      ['AE Title', 'VELUMO'],
      ['Porta', '11116'],
    ]);
    expect(within(scp!).getByText('Não').closest('.cds--tag')).toHaveClass('cds--tag--red');
    const [outputs, destinations] = listsOf('Saídas');
    // Mode tps_only, yet the enabled folder's path is shown; two of three destinations are enabled.
    expect(rows(outputs!)).toEqual([
      ['Modo de Saída', 'Somente TPS (DICOM SCU)'],
      ['Pasta de Saída', '/out'],
      ['Destinos DICOM SCU', '2'],
    ]);
    expect(rows(destinations!)).toEqual([
      ['Nome', 'Host', 'Porta', 'AE Title Chamado', 'Habilitado'],
      ['TPS', '10.0.0.5', '104', 'TPS_MAIN', 'Sim'],
      ['Archive', 'arch.local', '4242', 'ARCH', 'Não'],
      ['', 'ws', '11112', 'WS', 'Sim'],
    ]);
    expect(within(destinations!).getAllByText('Sim')[0]!.closest('.cds--tag')).toHaveClass('cds--tag--green');
    expect(rows(listsOf('Comportamento')[0]!)).toEqual([
      ['Timeout de Série Inativa', '120s'],
      ['Máx. Arquivos por Lote', '500'],
      ['Intervalo de Consulta', '30s'],
    ]);
    // Left out: bind address, allow-lists, naming template, calling AE title, DICOMweb base, sync, delivery.
    expect(main).not.toHaveTextContent('SECRETLESS');
    expect(main).not.toHaveTextContent('{PatientID}');
    expect(main).not.toHaveTextContent('CALLER');
    expect(main.querySelectorAll('.mono')).toHaveLength(5);
    expect(agent.requestsTo('/config')).toHaveLength(1); // the rail's copy and this page's share one read
  });

  it.each<[string, Partial<ServiceConfig['outputs']>, string, string]>([
    ['mode absent', {}, 'Ambos (pasta + TPS)', 'Não'],
    ['an unknown mode, a switched-off folder', { mode: 'mirror', folder: { path: '/out', enabled: false } }, 'Ambos (pasta + TPS)', 'Não'],
    ['folder_only, a folder with an empty path', { mode: 'folder_only', folder: { path: '', enabled: true } }, 'Somente pasta', 'Não'],
    ['a folder path of spaces counts as a path here', { folder: { path: '  ', enabled: true } }, 'Ambos (pasta + TPS)', '  '],
    // Names every object inherits are modes like any other unknown one.
    ['the mode "constructor"', { mode: 'constructor' }, 'Ambos (pasta + TPS)', 'Não'],
    ['the mode "toString"', { mode: 'toString' }, 'Ambos (pasta + TPS)', 'Não'],
  ])('%s', async (_name, outputs, mode, folder) => {
    await open({ ...baseDocument(), outputs: { dicom_scu: [], ...outputs } });
    const [list] = listsOf('Saídas');
    expect(rows(list!).map((row) => row[1])).toEqual([mode, folder, '0']);
  });

  it('a document with nothing configured: the empty note, no SCP block, a count of 0 and no destinations table', async () => {
    await open(baseDocument());
    expect(screen.getByText('Nenhuma pasta monitorada configurada')).toHaveClass('empty');
    expect(listsOf('Entradas')).toHaveLength(0);
    expect(listsOf('Saídas')).toHaveLength(1);
    expect(screen.queryByRole('heading', { name: 'DICOM SCP' })).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['a refused read', reply(500, 'agent broken'), 'Erro: agent broken'],
    ['a reply that is not a document', { inputs: 'none' }, 'Erro: Falha ao carregar a configuração: inputs tem o tipo errado: esperado object.'],
  ])('%s shows the error text', async (_name, answer, text) => {
    vi.useFakeTimers();
    const agent = installFakeAgent().on('GET', '/config', answer);
    renderRoute('/settings', { agent });
    expect(screen.getByText('Carregando configurações...')).toBeInTheDocument();
    await advance(5000);
    const error = within(screen.getByRole('main')).getByText(text);
    expect(error).toHaveClass('error-text');
    expect(screen.queryByRole('heading', { level: 2 })).toBeNull();
  });
});
