import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';

// The panel as the operator reaches it: the dashboard, a row clicked.

const UID = '1.2.826.0.1 /7';
const PATH = `/series/${encodeURIComponent(UID)}`;

function detail(fields: Record<string, unknown> = {}) {
  return {
    series_uid: UID,
    study_uid: '1.2.826.0.2',
    modality: 'CT',
    description: 'Thorax',
    patient_name: 'Ana Souza',
    study_date: '20240307',
    source: 'scp:CT_SIM',
    total_bytes: 1280,
    state: 'PROCESSING',
    error_message: null,
    instances: [],
    deliveries: [],
    ...fields,
  };
}

let agent: FakeAgent;

beforeEach(() => {
  vi.useFakeTimers();
  agent = installFakeAgent();
  agent.on('GET', '/status/summary', { total: 0, by_state: {} });
  agent.on('GET', '/config', {});
  agent.on('GET', '/series', {
    items: [
      { series_uid: UID, description: 'Row A', state: 'PROCESSING' },
      { series_uid: 'other', description: 'Row B', state: 'DELIVERED' },
    ],
  });
});
afterEach(async () => {
  await act(async () => {});
  vi.useRealTimers();
});

async function openPanel(answer: unknown = detail()) {
  agent.on('GET', PATH, answer);
  renderRoute('/', { agent });
  await advance(0);
  fireEvent.click(screen.getByRole('button', { name: 'Row A' }));
  await advance(0);
  return screen.getByRole('complementary', { name: 'Series Detail' });
}

/** The text a screen reader reads: what is hidden from assistive technology left out. */
function spokenText(element: Element): string {
  return [...element.childNodes]
    .map((node) => (node instanceof Element ? (node.getAttribute('aria-hidden') === 'true' ? '' : spokenText(node)) : node.textContent))
    .join('');
}

const hex = (color: string) =>
  `rgb(${[1, 3, 5].map((i) => Number.parseInt(color.slice(i, i + 2), 16)).join(', ')})`;

describe('progress', () => {
  it.each([
    // state, bar class, label, aria-valuenow, state tag, done steps and their colour, current step, retry offered
    ['PROCESSING', 'active', 'Processing', (400 / 7).toString(), 'blue', 4, '#f59e0b', 'Processing', false],
    ['DELIVERED', 'finished', 'Delivered', '100', 'blue', 7, '#22c55e', 'Delivered', false],
    ['DELIVERED_UNCONFIRMED', 'active', 'Delivered (Unconfirmed)', '100', 'blue', 7, '#eab308', null, false],
    ['UPLOAD_FAILED', 'error', 'Upload Failed', '0', 'red', 0, null, null, true],
    ['AUTH_REQUIRED', 'active', 'Auth Required', '0', 'blue', 0, null, null, false],
    ['ARCHIVED', 'active', 'ARCHIVED', '0', 'blue', 0, null, null, false],
  ])('%s', async (state, status, label, valueNow, tag, done, color, current, retry) => {
    const panel = await openPanel(detail({ state }));
    const bar = panel.querySelector('.cds--progress-bar')!;
    expect(bar.classList.contains('cds--progress-bar--finished')).toBe(status === 'finished');
    expect(bar.classList.contains('cds--progress-bar--error')).toBe(status === 'error');
    expect(bar.querySelector('.cds--progress-bar__label-text')!.textContent).toBe(label);
    expect(Number(bar.querySelector('[role="progressbar"]')!.getAttribute('aria-valuenow'))).toBeCloseTo(Number(valueNow), 6);
    expect(within(panel).getByText(label, { selector: '.cds--tag *' }).closest('.cds--tag')).toHaveClass(`cds--tag--${tag}`);

    const steps = [...panel.querySelectorAll<HTMLElement>('.progress-step')];
    const labels = ['Discovered', 'Uploading', 'Uploaded', 'Processing', 'Ready to Deliver', 'Delivering', 'Delivered'];
    // Done or not is in the words a screen reader reads, and a mark shows it besides the colour.
    expect(steps.map(spokenText)).toEqual(labels.map((l, i) => `${l} (${i < done ? 'done' : 'pending'})`));
    expect(steps.map((s) => s.textContent!.startsWith('✓ '))).toEqual(labels.map((_, i) => i < done));
    const doneSteps = steps.filter((s) => s.classList.contains('progress-step--done'));
    expect(doneSteps).toEqual(steps.slice(0, done));
    for (const step of doneSteps) expect(step.style.color).toBe(hex(color!));
    const currentStep = panel.querySelector<HTMLElement>('[aria-current="step"]');
    expect(currentStep === null ? null : spokenText(currentStep).replace(/ \(done\)$/, '')).toBe(current);
    expect(within(panel).queryByRole('button', { name: 'Retry This Series' }) !== null).toBe(retry);
  });
});

describe('sections', () => {
  it('shows metadata as text, placeholders for missing or mistyped values, and no deliveries section when there are none', async () => {
    const panel = await openPanel(
      detail({ description: '<script>alert(1)</script>', patient_name: null, modality: 7, study_date: undefined, total_bytes: 'big', instances: undefined }),
    );
    const grid = [...panel.querySelectorAll('.detail-grid > *')].map((e) => e.textContent);
    expect(grid).toEqual([
      'Series UID', UID, 'Study UID', '1.2.826.0.2', 'Modality', '-', 'Description', '<script>alert(1)</script>',
      'Patient', '-', 'Study Date', '-', 'Source', 'scp:CT_SIM', 'Size', '-', 'State', 'Processing',
    ]);
    expect(panel.querySelector('script')).toBeNull();
    expect(within(panel).getByText('Instances (0)')).toBeInTheDocument();
    expect(within(panel).getByText('No instances')).toHaveClass('empty');
    expect(within(panel).queryByText(/Deliveries/)).toBeNull();
  });

  it('lists instances and deliveries; long RTSTRUCT UIDs shortened with the whole one as tooltip', async () => {
    const rtstruct = '2.25.' + '1234567890'.repeat(6) + '99';
    const panel = await openPanel(
      detail({
        state: 'DELIVERY_FAILED',
        error_message: 'C-STORE refused: 0xA700',
        instances: [{ id: 1, sop_uid: '1.2.3.1', file_size: 1536, ingested_at: 'later' }],
        deliveries: [
          { id: 1, delivery_type: 'folder', destination: '/out', sop_uid: rtstruct, status: 'completed', started_at: '' },
          { id: 2, delivery_type: 'dicom_scu', destination: 'TPS@10.0.0.5:104', sop_uid: null, status: 'failed', started_at: 'soon' },
          { id: 2, delivery_type: 'dicom_scu', destination: 'PACS', sop_uid: '', status: 'in_progress', started_at: '' },
        ],
      }),
    );
    expect(within(panel).getByText('C-STORE refused: 0xA700')).toBeInTheDocument();
    const rows = (list: Element) =>
      [...list.querySelectorAll('.cds--structured-list-tbody .cds--structured-list-row')].map((r) =>
        [...r.querySelectorAll('.cds--structured-list-td')].map((c) => c.textContent),
      );
    const [instances, deliveries] = [...panel.querySelectorAll('.cds--structured-list')];
    expect(within(panel).getByText('Instances (1)')).toBeInTheDocument();
    expect(rows(instances!)).toEqual([['1.2.3.1', '1.5 KB', 'later']]);
    expect(within(panel).getByText('Deliveries (3)')).toBeInTheDocument();
    expect(rows(deliveries!)).toEqual([
      ['folder', '/out', `…${rtstruct.slice(-12)}`, 'completed', '-'],
      ['dicom_scu', 'TPS@10.0.0.5:104', '—', 'failed', 'soon'],
      ['dicom_scu', 'PACS', '—', 'in_progress', '-'],
    ]);
    expect(within(deliveries as HTMLElement).getByText(`…${rtstruct.slice(-12)}`)).toHaveAttribute('title', rtstruct);
    const tagColours = [...deliveries!.querySelectorAll('.cds--tag')].map((t) =>
      [...t.classList].find((c) => /^cds--tag--(green|red|gray)$/.test(c)),
    );
    expect(tagColours).toEqual(['cds--tag--green', 'cds--tag--red', 'cds--tag--gray']);
  });
});

describe('reading', () => {
  it('shows the error of a failed read; the previous series stays under "Loading..." while another loads', async () => {
    const panel = await openPanel(reply(404, 'Series not found'));
    expect(within(panel).getByText('Series not found')).toBeInTheDocument();
    expect(within(panel).queryByText('Loading...')).toBeNull();

    agent.on('GET', PATH, detail());
    let answerB: (value: unknown) => void = () => {};
    agent.on('GET', '/series/other', () => new Promise((resolve) => (answerB = resolve)));
    // Close and reopen A, which reads it again.
    fireEvent.click(screen.getByRole('button', { name: 'Row A' }));
    fireEvent.click(screen.getByRole('button', { name: 'Row A' }));
    await advance(0);
    const reopened = screen.getByRole('complementary', { name: 'Series Detail' });
    expect(within(reopened).getByText('Ana Souza')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Row B' }));
    await advance(0);
    expect(within(reopened).getByText('Loading...')).toBeInTheDocument();
    expect(within(reopened).getByText('Ana Souza')).toBeInTheDocument();
    await act(async () => answerB(detail({ series_uid: 'other', patient_name: 'Bruno Lima' })));
    expect(within(reopened).queryByText('Loading...')).toBeNull();
    expect(within(reopened).getByText('Bruno Lima')).toBeInTheDocument();
    expect(agent.requestsTo(PATH)).toHaveLength(2);
  });

  it('drops a reply for a series that is no longer selected', async () => {
    let answerA: (value: unknown) => void = () => {};
    agent.on('GET', '/series/other', detail({ series_uid: 'other', patient_name: 'Bruno Lima' }));
    const panel = await openPanel(() => new Promise((resolve) => (answerA = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Row B' }));
    await advance(0);
    await act(async () => answerA(detail()));
    expect(within(panel).getByText('Bruno Lima')).toBeInTheDocument();
    expect(within(panel).queryByText('Ana Souza')).toBeNull();
  });
});

describe('retry', () => {
  it('re-queues the series, shows the message box and reads nothing again', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    let answer: (value: unknown) => void = () => {};
    agent.on('POST', `/actions/retry/${encodeURIComponent(UID)}`, () => new Promise((resolve) => (answer = resolve)));
    const panel = await openPanel(detail({ state: 'PROCESSING_FAILED' }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Retry This Series' }));
    await advance(0);
    expect(within(panel).getByRole('button', { name: 'Retrying...' })).toBeDisabled();
    await act(async () => answer({ ok: true }));
    expect(alert).toHaveBeenCalledWith('Retry queued');
    expect(within(panel).getByText('Processing Failed', { selector: '.cds--tag *' })).toBeInTheDocument();
    expect(agent.requestsTo(PATH)).toHaveLength(1);
  });

  it('a failed retry shows the agent\'s text next to the button and no message box', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    agent.on('POST', `/actions/retry/${encodeURIComponent(UID)}`, reply(409, 'Series is not in a failed state'));
    const panel = await openPanel(detail({ state: 'UPLOAD_FAILED' }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Retry This Series' }));
    await advance(0);
    expect(within(panel).getByText('Series is not in a failed state')).toBeInTheDocument();
    expect(within(panel).getByRole('button', { name: 'Retry This Series' })).toBeEnabled();
    expect(alert).not.toHaveBeenCalled();
  });
});
