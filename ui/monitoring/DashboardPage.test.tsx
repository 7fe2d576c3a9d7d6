import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent, type FakeRequest } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';

// ---- fixtures -------------------------------------------------------------------------------

function series(n: number, fields: Record<string, unknown> = {}) {
  return {
    series_uid: `2.25.${n}`,
    modality: 'CT',
    description: `Series ${n}`,
    patient_name: `Patient ${n}`,
    state: 'DELIVERED',
    instance_count: n,
    updated_at: '',
    source: 'watch:/in',
    ...fields,
  };
}

const SUMMARY = {
  total: 10,
  by_state: { DISCOVERED: 1, PROCESSING: 2, DELIVERED: 6, UPLOAD_FAILED: 1 },
  errors_24h: 3,
  is_paused: false,
};

let agent: FakeAgent;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  agent = installFakeAgent();
  agent.on('GET', '/status/summary', SUMMARY);
  agent.on('GET', '/series', { items: [series(1), series(2, { state: 'UPLOAD_FAILED' }), series(3)] });
  agent.on('GET', '/config', {});
});
afterEach(async () => {
  await act(async () => {});
  vi.useRealTimers();
});

async function openDashboard() {
  const view = renderRoute('/', { agent });
  await advance(0);
  return view;
}

const main = () => screen.getByRole('main');

// Events are fired directly: the user-event library waits on a real timer that fake time never runs.
async function click(element: Element) {
  fireEvent.click(element);
  await advance(0);
}
async function choose(select: Element, value: string) {
  fireEvent.change(select, { target: { value } });
  await advance(0);
}
async function type(input: Element, value: string) {
  fireEvent.change(input, { target: { value } });
  await advance(0);
}
const hex = (color: string) =>
  `rgb(${[1, 3, 5].map((i) => Number.parseInt(color.slice(i, i + 2), 16)).join(', ')})`;

/** Each tile as [label, value, value colour]. */
function tiles() {
  return [...main().querySelectorAll<HTMLElement>('.status-tile')].map((tile) => {
    const value = tile.querySelector<HTMLElement>('.tile-value')!;
    return [tile.querySelector('.tile-label')!.textContent, value.textContent, value.style.color];
  });
}

const rowTexts = () =>
  [...main().querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
const seriesRequests = () => agent.requestsTo('/series');

// ---- tiles, chart, controls ------------------------------------------------------------------

describe('summary tiles and chart', () => {
  it.each([
    [
      'an empty map: six zero tiles and no chart',
      { total: 0, by_state: {}, errors_24h: 0, is_paused: false },
      [['0', '#393939'], ['0', '#6b7280'], ['0', '#f59e0b'], ['0', '#22c55e'], ['0', '#ef4444'], ['0', '#6b7280']],
      null,
    ],
    [
      'only unconfirmed deliveries count in the total alone',
      { total: 3, by_state: { DELIVERED_UNCONFIRMED: 3 }, errors_24h: 0 },
      [['3', '#393939'], ['0', '#6b7280'], ['0', '#f59e0b'], ['0', '#22c55e'], ['0', '#ef4444'], ['0', '#6b7280']],
      ['3', [['Delivered (Unconfirmed)', '3']]],
    ],
    [
      'errors without failed series stay grey',
      { total: 2, by_state: { DELIVERED: 2 }, errors_24h: 5 },
      [['2', '#393939'], ['0', '#6b7280'], ['0', '#f59e0b'], ['2', '#22c55e'], ['0', '#ef4444'], ['5', '#6b7280']],
      ['2', [['Delivered', '2']]],
    ],
    [
      'one failed series turns the error tile red even at 0; an unknown state shows in the chart only',
      { total: 9, by_state: { ARCHIVED: 4, PROCESSING_FAILED: 1, UPLOADED: 4 }, errors_24h: 0 },
      [['9', '#393939'], ['0', '#6b7280'], ['4', '#f59e0b'], ['0', '#22c55e'], ['1', '#ef4444'], ['0', '#ef4444']],
      ['9', [['ARCHIVED', '4'], ['Processing Failed', '1'], ['Uploaded', '4']]],
    ],
    [
      'a reply of the wrong shape shows placeholders',
      { total: '9', by_state: ['x'], errors_24h: { n: 1 }, is_paused: 'yes' },
      [['-', '#393939'], ['0', '#6b7280'], ['0', '#f59e0b'], ['0', '#22c55e'], ['0', '#ef4444'], ['-', '#6b7280']],
      null,
    ],
  ])('%s', async (_name, summary, values, chart) => {
    agent.on('GET', '/status/summary', summary);
    await openDashboard();
    expect(tiles()).toEqual(
      ['Total de Séries', 'Descobertos', 'Processando', 'Concluídos', 'Falhas', 'Erros (24h)'].map((label, i) => [
        label,
        values[i]![0],
        hex(values[i]![1]!),
      ]),
    );
    const ring = main().querySelector('.status-chart-container');
    if (chart === null) {
      expect(ring).toBeNull();
      return;
    }
    expect(ring!.querySelector('.chart-center-value')!.textContent).toBe(chart[0]);
    expect(
      [...ring!.querySelectorAll('.legend-item')].map((item) => [
        item.querySelector('.legend-label')!.textContent,
        item.querySelector('.legend-count')!.textContent,
      ]),
    ).toEqual(chart[1]);
  });

  it('draws the arcs in reply order from 12 o\'clock, each in its state colour', async () => {
    agent.on('GET', '/status/summary', { total: 4, by_state: { DELIVERED: 1, DISCOVERED: 3 } });
    await openDashboard();
    const arcs = [...main().querySelectorAll('.status-chart circle')].map((c) => [
      c.getAttribute('stroke'),
      Number(c.getAttribute('stroke-dashoffset')).toFixed(3),
      c.getAttribute('transform'),
    ]);
    expect(arcs).toEqual([
      ['#22c55e', '0.000', 'rotate(-90 80 80)'],
      ['#6b7280', '-94.248', 'rotate(-90 80 80)'],
    ]);
  });

  it('a paused pipeline adds the orange PAUSADO tile and offers resume', async () => {
    agent.on('GET', '/status/summary', { ...SUMMARY, is_paused: true });
    await openDashboard();
    expect(tiles()[6]).toEqual(['Pipeline', 'PAUSADO', hex('#f97316')]);
    const resume = screen.getByRole('button', { name: 'Habilitar' });
    expect(resume).toHaveClass('cds--btn--primary');
    expect(screen.queryByRole('button', { name: 'Desabilitar' })).toBeNull();
  });

  it('shows loading first, then the error of an unreachable agent; later failures keep the last tiles', async () => {
    agent.reachable = false;
    renderRoute('/', { agent });
    expect(within(main()).getByText('Carregando...')).toHaveClass('summary-loading');
    await advance(4000);
    expect(within(main()).getByText('Erro: Load failed')).toHaveClass('summary-error');
    // The pause control assumes a running pipeline until told otherwise.
    expect(screen.getByRole('button', { name: 'Desabilitar' })).toHaveClass('cds--btn--danger--ghost');

    agent.reachable = true;
    await advance(5000);
    expect(tiles()[0]).toEqual(['Total de Séries', '10', hex('#393939')]);
    agent.on('GET', '/status/summary', reply(500, 'Summary broken'));
    await advance(5000);
    expect(tiles()[0]).toEqual(['Total de Séries', '10', hex('#393939')]);
    expect(main()).not.toHaveTextContent('Summary broken');
  });

  it('reads the summary once every 5 seconds for its three sources, and stops on leaving', async () => {
    // The header's notification watcher polls the summary too; switched off, only the page's sources count.
    localStorage.setItem('velumo-notifications', 'off');
    // A reply takes a moment, as from a real agent: the sources' ticks come while it is on its way.
    agent.on('GET', '/status/summary', () => new Promise((resolve) => setTimeout(() => resolve(SUMMARY), 50)));
    const { go } = await openDashboard();
    await advance(100);
    expect(tiles()[0]).toEqual(['Total de Séries', '10', hex('#393939')]);
    expect(agent.requestsTo('/status/summary')).toHaveLength(1);
    await advance(5000);
    expect(agent.requestsTo('/status/summary')).toHaveLength(2);
    await go('/nowhere');
    await advance(20_000);
    expect(agent.requestsTo('/status/summary')).toHaveLength(2);
  });
});

describe('pipeline controls', () => {
  it.each([
    ['pause', false, 'Desabilitar', '/actions/pause'],
    ['resume', true, 'Habilitar', '/actions/resume'],
  ])('%s: one request, disabled while it runs, nothing refreshed at once', async (_name, paused, label, path) => {
    agent.on('GET', '/status/summary', { ...SUMMARY, is_paused: paused });
    let answer: (value: unknown) => void = () => {};
    agent.on('POST', path, () => new Promise((resolve) => (answer = resolve)));
    await openDashboard();
    const summaries = agent.requestsTo('/status/summary').length;
    await click(screen.getByRole('button', { name: label }));
    expect(agent.requestsTo(path, 'POST')).toHaveLength(1);
    expect(screen.getByRole('button', { name: label })).toBeDisabled();
    await act(async () => answer({ ok: true }));
    expect(screen.getByRole('button', { name: label })).toBeEnabled();
    expect(agent.requestsTo('/status/summary')).toHaveLength(summaries);
  });

  it.each([
    ['rescan', 'Rescan', '/actions/rescan'],
    ['pause', 'Desabilitar', '/actions/pause'],
  ])('a failed %s shows the agent\'s text near the control until closed', async (_name, label, path) => {
    agent.on('POST', path, reply(409, 'Pipeline is busy <b>now</b>'));
    await openDashboard();
    await click(screen.getByRole('button', { name: label }));
    const notice = main().querySelector('.dashboard-action-errors')!;
    expect(within(notice as HTMLElement).getByText('Pipeline is busy <b>now</b>')).toBeInTheDocument();
    expect(notice.querySelector('b')).toBeNull();
    expect(screen.getByRole('button', { name: label })).toBeEnabled();
    await click(within(notice as HTMLElement).getByRole('button', { name: /close/i }));
    expect(notice).toBeEmptyDOMElement();
  });
});

// ---- series table ----------------------------------------------------------------------------

describe('series table', () => {
  it('asks for 200 series; a state filter restarts the source with the state first and goes back to page 1', async () => {
    agent.on('GET', '/series', { items: Array.from({ length: 30 }, (_, i) => series(i + 1)) });
    await openDashboard();
    expect(seriesRequests().map((r) => r.path)).toEqual(['/series?limit=200']);
    await click(screen.getByRole('button', { name: 'Next page' }));
    expect(rowTexts()[0]![1]).toBe('Series 26');

    await choose(screen.getByLabelText('Estado'), 'UPLOAD_FAILED');
    expect(seriesRequests().at(-1)!.path).toBe('/series?state=UPLOAD_FAILED&limit=200');
    expect(main()).toHaveTextContent('1–25 of 30 items');
    await advance(4999);
    expect(seriesRequests()).toHaveLength(2);
    await advance(1);
    expect(seriesRequests()).toHaveLength(3);

    await choose(screen.getByLabelText('Estado'), '');
    expect(seriesRequests().at(-1)!.path).toBe('/series?limit=200');
  });

  it('lists the filter states with their fixed labels after "all"', async () => {
    await openDashboard();
    const options = [...(screen.getByLabelText('Estado') as HTMLSelectElement).options].map((o) => [o.value, o.text]);
    expect(options.slice(0, 3)).toEqual([['', 'Todos os Estados'], ['DISCOVERED', 'Discovered'], ['UPLOADING', 'Uploading']]);
    expect(options.at(-1)).toEqual(['AUTH_REQUIRED', 'Auth Required']);
    expect(options).toHaveLength(13);
  });

  it('shows cells as text, placeholders for missing values and unknown states in a warm-gray tag', async () => {
    agent.on('GET', '/series', {
      items: [
        series(1, { modality: null, description: null, patient_name: null, instance_count: undefined, state: 'ARCHIVED' }),
        series(2, { description: '<img src=x onerror=alert(1)>', patient_name: 42, state: 'READY_TO_DELIVER' }),
      ],
    });
    await openDashboard();
    expect(rowTexts()).toEqual([
      ['-', '-', '-', 'ARCHIVED', '', '-', 'watch:/in'],
      ['CT', '<img src=x onerror=alert(1)>', '-', 'Ready to Deliver', '2', '-', 'watch:/in'],
    ]);
    expect(main().querySelector('tbody img')).toBeNull();
    const tags = [...main().querySelectorAll('tbody .cds--tag')];
    expect(tags[0]).toHaveClass('cds--tag--warm-gray');
    expect(tags[1]).toHaveClass('cds--tag--teal');
  });

  it('searches case-insensitively across patient, modality, description and UID, back on page 1', async () => {
    agent.on('GET', '/series', {
      items: [
        ...Array.from({ length: 60 }, (_, i) => series(i + 1, { modality: 'MR' })),
        series(100, { modality: 'CT', patient_name: null, description: 'Pelvis' }),
      ],
    });
    await openDashboard();
    await click(screen.getByRole('button', { name: 'Next page' }));
    await click(screen.getByRole('button', { name: 'Next page' }));
    expect(main()).toHaveTextContent('51–61 of 61 items');
    const search = screen.getByRole('searchbox');
    await type(search, 'ct');
    expect(rowTexts().map((r) => r[1])).toEqual(['Pelvis']);
    expect(main()).toHaveTextContent('1–1 of 1 items');
    await type(search, '2.25.100');
    expect(rowTexts().map((r) => r[1])).toEqual(['Pelvis']);
  });

  it('sorts only the rows of the current page, and the third click restores the reply order', async () => {
    // Instance counts fall on page 1 and rise on page 2.
    const items = Array.from({ length: 20 }, (_, i) => series(i + 1, { instance_count: i < 10 ? 10 - i : i }));
    agent.on('GET', '/series', { items });
    await openDashboard();
    await choose(screen.getByLabelText('Items per page:'), '10');
    await click(screen.getByRole('button', { name: 'Next page' }));
    const counts = () => rowTexts().map((r) => Number(r[4]));
    expect(counts()).toEqual([10, 11, 12, 13, 14, 15, 16, 17, 18, 19]);
    const header = screen.getByRole('button', { name: /Quantidade de Instâncias/ });
    await click(header);
    await click(header);
    expect(counts()).toEqual([19, 18, 17, 16, 15, 14, 13, 12, 11, 10]);
    // The sort holds across a poll and a page change.
    await advance(5000);
    await click(screen.getByRole('button', { name: 'Previous page' }));
    expect(counts()).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
    await click(header);
    expect(counts()).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
    await click(header);
    expect(counts()).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });

  it('renders only the current page of a very long list, and lists no more than the 200 it asked for', async () => {
    agent.on('GET', '/series', { items: Array.from({ length: 10_000 }, (_, i) => series(i + 1)) });
    await openDashboard();
    expect(rowTexts()).toHaveLength(25);
    expect(main()).toHaveTextContent('1–25 of 200 items');
  });

  it('draws a huge value only as far as its column can show, and keeps it whole in its title', async () => {
    const huge = `${'word '.repeat(200_000)}end`;
    agent.on('GET', '/series', { items: [series(1, { description: huge, patient_name: `a${'😀'.repeat(300)}` })] });
    await openDashboard();
    const cells = main().querySelectorAll('tbody td');
    expect(cells[1]!.querySelectorAll('.series-word').length).toBeLessThanOrEqual(80);
    expect(cells[1]!.querySelector('[title]')!.getAttribute('title')).toBe(huge);
    // Cut between characters: no half of a pair is left at the end.
    expect(cells[2]!.textContent).toMatch(/^a(😀)+$/u);
  });

  it('draws again only the rows a poll changed', async () => {
    const list = (changed: number | null) => ({
      items: Array.from({ length: 30 }, (_, i) => series(i + 1, i === changed ? { state: 'UPLOAD_FAILED' } : {})),
    });
    agent.on('GET', '/series', list(null));
    await openDashboard();
    // React hands every element it draws a new props object; a row left alone keeps its old one.
    const propsOf = () =>
      [...main().querySelectorAll('tbody tr')].map((tr) => {
        const key = Object.keys(tr).find((k) => k.startsWith('__reactProps$'))!;
        return (tr as unknown as Record<string, unknown>)[key];
      });
    const before = propsOf();
    await advance(5000);
    expect(propsOf().filter((props, i) => props !== before[i])).toHaveLength(0);
    agent.on('GET', '/series', list(3));
    await advance(5000);
    expect(propsOf().map((props, i) => props !== before[i])).toEqual(before.map((_, i) => i === 3));
  });

  it('keeps the last list when a poll fails, and shows headers and an empty pager before any list', async () => {
    agent.on('GET', '/series', reply(500, 'Database locked'));
    await openDashboard();
    expect(rowTexts()).toEqual([]);
    expect(main()).toHaveTextContent('0–0 of 0 items');
    expect(screen.getAllByRole('columnheader')).toHaveLength(7);
    agent.on('GET', '/series', { items: [series(1)] });
    await advance(5000);
    agent.on('GET', '/series', reply(500, 'Database locked'));
    await advance(5000);
    expect(rowTexts()).toHaveLength(1);
    expect(main()).not.toHaveTextContent('Database locked');
  });

  it('bulk retry: busy while it runs, then the count in a message box, then an immediate refresh', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    let answer: (value: unknown) => void = () => {};
    agent.on('POST', '/actions/retry-failed', () => new Promise((resolve) => (answer = resolve)));
    await openDashboard();
    await click(screen.getByRole('button', { name: 'Retentar Falhas' }));
    expect(screen.getByRole('button', { name: 'Retentando...' })).toBeDisabled();
    const before = seriesRequests().length;
    alert.mockImplementation(() => expect(seriesRequests()).toHaveLength(before));
    await act(async () => answer({ ok: true, retried_count: 3 }));
    expect(alert).toHaveBeenCalledWith('Retentativa agendada (3)');
    expect(seriesRequests()).toHaveLength(before + 1);
    expect(screen.getByRole('button', { name: 'Retentar Falhas' })).toBeEnabled();
  });

  it('a failed bulk retry shows the error, no message box and no refresh', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    agent.on('POST', '/actions/retry-failed', reply(503, 'Cloud unreachable'));
    await openDashboard();
    const before = seriesRequests().length;
    await click(screen.getByRole('button', { name: 'Retentar Falhas' }));
    expect(within(main()).getByText('Cloud unreachable')).toBeInTheDocument();
    expect(alert).not.toHaveBeenCalled();
    expect(seriesRequests()).toHaveLength(before);
    expect(screen.getByRole('button', { name: 'Retentar Falhas' })).toBeEnabled();
  });
});

// ---- selection and detail panel -------------------------------------------------------------

describe('selection', () => {
  const panel = () => main().querySelector<HTMLElement>('.detail-panel');
  const opener = (description: string) => within(main()).getByRole('button', { name: description });
  const row = (description: string) => opener(description).closest('tr')!;
  const headers = () => within(main()).getAllByRole('columnheader').map((th) => th.querySelector('.cds--table-header-label')!.textContent);

  it('a click opens, another row switches, the same row or the close button closes', async () => {
    agent.on('GET', '/series/2.25.1', series(1));
    agent.on('GET', '/series/2.25.3', series(3));
    await openDashboard();
    expect(panel()).toBeNull();

    await click(row('Series 1'));
    await advance(0);
    expect(row('Series 1')).toHaveClass('row-selected');
    expect(main().querySelector('.content-area')).toHaveClass('with-detail');
    expect(within(panel()!).getByText('Patient 1')).toBeInTheDocument();

    await click(row('Series 3'));
    await advance(0);
    expect(row('Series 1')).not.toHaveClass('row-selected');
    expect(within(panel()!).getByText('Patient 3')).toBeInTheDocument();
    await click(row('Series 3'));
    expect(panel()).toBeNull();

    await click(row('Series 1'));
    await advance(0);
    await click(within(panel()!).getByRole('button', { name: 'Close' }));
    expect(panel()).toBeNull();
    expect(main().querySelector('.row-selected')).toBeNull();
    // Once per opening, never on a timer.
    await advance(20_000);
    expect(agent.requestsTo('/series/2.25.1').map((r: FakeRequest) => r.method)).toEqual(['GET', 'GET']);
  });

  it('each row has a button named by its description that opens and closes the detail, and says which it does', async () => {
    agent.on('GET', '/series/2.25.3', series(3));
    await openDashboard();
    const button = opener('Series 3');
    expect(button).toHaveAttribute('aria-expanded', 'false');
    expect(button).not.toHaveAttribute('aria-controls');
    // Announced with the row's patient and state.
    expect(button).toHaveAccessibleDescription('Patient 3 Delivered');

    await click(button);
    await advance(0);
    expect(opener('Series 3')).toHaveAttribute('aria-expanded', 'true');
    expect(opener('Series 3')).toHaveAttribute('aria-controls', panel()!.id);
    expect(opener('Series 1')).toHaveAttribute('aria-expanded', 'false');
    await click(opener('Series 3'));
    expect(panel()).toBeNull();
    expect(opener('Series 3')).toHaveAttribute('aria-expanded', 'false');
  });

  it('names the rows\' cells and tags by their place, the same on every visit', async () => {
    const { go } = await openDashboard();
    const ids = () => [...main().querySelectorAll('tbody [id]')].map((element) => element.id);
    const first = ids();
    expect(first).toEqual(expect.arrayContaining(['series-row-0-patient', 'series-row-0-state', 'series-row-2-state-tag']));
    expect(new Set(first).size).toBe(first.length);
    expect(opener('Series 3')).toHaveAccessibleDescription('Patient 3 Delivered');

    await go('/logs');
    await go('/');
    await advance(0);
    expect(ids()).toEqual(first);
  });

  it('keeps the columns that tell series apart while the panel is open, and says which it hides', async () => {
    agent.on('GET', '/series/2.25.1', series(1));
    await openDashboard();
    const all = ['Modalidade', 'Descrição', 'Paciente', 'Estado', 'Quantidade de Instâncias', 'Atualizado', 'Origem'];
    expect(headers()).toEqual(all);
    expect(main()).not.toHaveTextContent('ficam ocultas');

    await click(opener('Series 1'));
    await advance(0);
    expect(headers()).toEqual(['Descrição', 'Paciente', 'Estado']);
    expect(rowTexts()[1]).toEqual(['Series 2', 'Patient 2', 'Upload Failed']);
    expect(
      within(main()).getByText(
        'Com o detalhe da série aberto, estas colunas ficam ocultas: Modalidade, Quantidade de Instâncias, Atualizado, Origem.',
      ),
    ).toBeInTheDocument();

    await click(within(panel()!).getByRole('button', { name: 'Close' }));
    expect(headers()).toEqual(all);
    expect(main()).not.toHaveTextContent('ficam ocultas');
  });

  it('keeps a selected series that leaves the table', async () => {
    agent.on('GET', '/series/2.25.1', series(1));
    await openDashboard();
    await click(row('Series 1'));
    await advance(0);
    agent.on('GET', '/series', { items: [series(3)] });
    await advance(5000);
    expect(within(main()).queryByRole('button', { name: 'Series 1' })).toBeNull();
    expect(within(panel()!).getByText('Series 1')).toBeInTheDocument();
  });
});
