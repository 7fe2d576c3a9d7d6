import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';

const ITEMS = [
  {
    id: 7,
    series_uid: '2.25.77/a b',
    patient_id: 'P-001',
    patient_name: 'Ana <b>Souza</b>',
    accession_number: 'ACC1',
    study_date: '20240307',
    study_uid: '1.2.3.7',
    updated_at: 'not a date',
  },
  // Missing and null values show the dash; an empty name stays empty.
  { id: 8, series_uid: '2.25.88', patient_id: null, patient_name: '', study_uid: '1.2.3.8' },
  // Nothing to deliver without a series UID.
  { id: 9, patient_id: 'P-009', study_uid: '1.2.3.9' },
];

let agent: FakeAgent;
beforeEach(() => {
  // Fake time that also runs on its own: the user-event library and the dialog wait on short timers.
  vi.useFakeTimers({ shouldAdvanceTime: true });
  agent = installFakeAgent();
  agent.on('GET', '/config', {});
  agent.on('GET', '/discovered', { items: ITEMS });
});
afterEach(async () => {
  await act(async () => {});
  vi.useRealTimers();
});
const nextPoll = () => act(() => vi.advanceTimersByTimeAsync(8000));

const main = () => screen.getByRole('main');
const dialog = () => screen.getByRole('dialog');
const deliverPath = `/actions/deliver-discovered/${encodeURIComponent('2.25.77/a b')}`;
const rowTexts = () =>
  [...main().querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));

async function openPage() {
  const view = renderRoute('/discovered', { agent });
  await within(main()).findByText('P-001');
  return view;
}

/** Presses Deliver on the row at `index`. */
async function openDialogFor(index: number) {
  await userEvent.click(within(main()).getAllByRole('button', { name: 'Entregar' })[index]!);
  expect(isOpen()).toBe(true);
  return dialog();
}
// The dialog stays in the page while closed (so it can hand focus back); only its open state changes.
const isOpen = () => dialog().closest('.cds--modal')!.classList.contains('is-visible');
const closed = () => waitFor(() => expect(isOpen()).toBe(false));

describe('list', () => {
  it('shows the heading, subtitle and the empty text before any reply, with no loading indicator', async () => {
    agent.on('GET', '/discovered', () => new Promise(() => {}));
    renderRoute('/discovered', { agent });
    expect(within(main()).getByRole('heading', { level: 2, name: 'RTSTRUCTs descobertos' })).toBeInTheDocument();
    expect(within(main()).getByText(/nunca são entregues automaticamente/)).toHaveClass('page-subtitle');
    expect(within(main()).getByText('Nenhum RTSTRUCT descoberto em cache.')).toBeInTheDocument();
    expect(main()).not.toHaveTextContent(/Carregando/);
  });

  it('lists the items in reply order as text, with dashes for missing values; asks for 100', async () => {
    await openPage();
    expect(rowTexts()).toEqual([
      ['P-001', 'Ana <b>Souza</b>', 'ACC1', '20240307', '1.2.3.7', 'Entregar'],
      ['—', '', '—', '—', '1.2.3.8', 'Entregar'],
      ['P-009', '—', '—', '—', '1.2.3.9', 'Entregar'],
    ]);
    expect(main().querySelector('tbody b')).toBeNull();
    const buttons = within(main()).getAllByRole('button', { name: 'Entregar' });
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([false, false, true]);
    expect(agent.requestsTo('/discovered')[0]!.path).toBe('/discovered?limit=100');
  });

  it('shows a failed poll as its text, keeps the last list, and clears the notice on the next success', async () => {
    agent.on('GET', '/discovered', reply(503, 'Cache unavailable'));
    renderRoute('/discovered', { agent });
    expect(await within(main()).findByText('Cache unavailable')).toBeInTheDocument();
    expect(within(main()).getByText('Nenhum RTSTRUCT descoberto em cache.')).toBeInTheDocument();
    agent.on('GET', '/discovered', { items: ITEMS });
    await nextPoll();
    expect(within(main()).queryByText('Cache unavailable')).toBeNull();
    agent.on('GET', '/discovered', reply(500, ''));
    await nextPoll();
    expect(within(main()).getByText('HTTP 500')).toBeInTheDocument();
    expect(rowTexts()).toHaveLength(3);
  });
});

describe('delivery', () => {
  it('shows the patient in the dialog and sends nothing until confirmed; cancel, close and Escape send nothing', async () => {
    await openPage();
    let box = await openDialogFor(0);
    expect(within(box).getByRole('heading', { name: 'Confirmar identidade do paciente' })).toBeInTheDocument();
    expect([...box.querySelectorAll('.confirm-patient li')].map((li) => li.textContent)).toEqual([
      'ID do paciente: P-001',
      'Nome do paciente: Ana <b>Souza</b>',
      'Accession: ACC1',
      'Data do estudo: 20240307',
      'Study UID: 1.2.3.7',
      'Entregar (not a date)',
    ]);
    expect(box.querySelector('.confirm-patient code')!.textContent).toBe('1.2.3.7');
    // The danger dialog starts on the safe choice.
    expect(within(box).getByRole('button', { name: 'Cancelar' })).toHaveFocus();

    await userEvent.click(within(box).getByRole('button', { name: 'Cancelar' }));
    await closed();
    // Back where the operator was.
    await waitFor(() => expect(within(main()).getAllByRole('button', { name: 'Entregar' })[0]).toHaveFocus());
    await openDialogFor(0);
    await userEvent.keyboard('{Escape}');
    await closed();
    box = await openDialogFor(0);
    await userEvent.click(within(box).getByRole('button', { name: 'Close' }));
    await closed();
    expect(agent.requestsTo(deliverPath)).toHaveLength(0);
  });

  it('an item without an updated time reads "(-)" on the last line', async () => {
    await openPage();
    const box = await openDialogFor(1);
    expect(box.querySelector('.confirm-patient li:last-child')!.textContent).toBe('Entregar (-)');
    expect([...box.querySelectorAll('.confirm-patient li')][1]!.textContent).toBe('Nome do paciente: ');
  });

  it('confirmed: busy while sending the encoded series UID, then closes, says queued and reads the list at once', async () => {
    let answer: (value: unknown) => void = () => {};
    agent.on('POST', deliverPath, () => new Promise((resolve) => (answer = resolve)));
    await openPage();
    const launcher = within(main()).getAllByRole('button', { name: 'Entregar' })[0]!;
    const box = await openDialogFor(0);
    await userEvent.click(within(box).getByRole('button', { name: 'Confirmar e entregar' }));
    expect(agent.requestsTo(deliverPath, 'POST')).toHaveLength(1);
    expect(agent.requestsTo(deliverPath)[0]!.body).toBeNull();
    expect(within(box).getByRole('button', { name: 'Entregando…' })).toBeDisabled();
    expect(within(box).getByRole('button', { name: 'Cancelar' })).toBeEnabled();
    const reads = agent.requestsTo('/discovered').length;

    await act(async () => answer({ ok: true, queued: true }));
    await closed();
    expect(within(main()).getByText('Entrega enfileirada.')).toBeInTheDocument();
    expect(agent.requestsTo('/discovered')).toHaveLength(reads + 1);
    // The delivered row is about to leave the list: the keyboard lands on the notice instead.
    const closeNotice = within(main()).getByRole('button', { name: /close notification/i });
    await waitFor(() => expect(closeNotice).toHaveFocus());
    expect(launcher).not.toHaveFocus();
    await userEvent.click(closeNotice);
    expect(within(main()).queryByText('Entrega enfileirada.')).toBeNull();
  });

  it('refused: the dialog stays open on the same patient with the agent\'s text, and may be confirmed again', async () => {
    agent.on('POST', deliverPath, reply(404, 'Unknown discovered series'));
    await openPage();
    const box = await openDialogFor(0);
    await userEvent.click(within(box).getByRole('button', { name: 'Confirmar e entregar' }));
    expect(await within(box).findByText('Unknown discovered series')).toBeInTheDocument();
    expect(within(box).getByText('ID do paciente:').parentElement!.textContent).toBe('ID do paciente: P-001');
    // The keyboard is back on the confirm button, usable again.
    await waitFor(() => expect(within(box).getByRole('button', { name: 'Confirmar e entregar' })).toHaveFocus());
    expect(within(main()).queryByText('Entrega enfileirada.')).toBeNull();

    agent.on('POST', deliverPath, { ok: true });
    await userEvent.click(within(box).getByRole('button', { name: 'Confirmar e entregar' }));
    await closed();
    expect(agent.requestsTo(deliverPath, 'POST')).toHaveLength(2);
  });

  it('a delivery that ends after its dialog was closed still reports its outcome', async () => {
    let answer: (value: unknown) => void = () => {};
    agent.on('POST', deliverPath, () => new Promise((resolve) => (answer = resolve)));
    await openPage();
    let box = await openDialogFor(0);
    await userEvent.click(within(box).getByRole('button', { name: 'Confirmar e entregar' }));
    await userEvent.click(within(box).getByRole('button', { name: 'Cancelar' }));
    await closed();
    // Another patient's dialog opened meanwhile is not closed by the first one's success.
    box = await openDialogFor(1);
    await act(async () => answer({ ok: true }));
    expect(within(main()).getByText('Entrega enfileirada.')).toBeInTheDocument();
    expect(isOpen()).toBe(true);
    expect(within(box).getByText('ID do paciente:').parentElement!.textContent).toBe('ID do paciente: —');
  });

  it('a dialog keeps the values of the moment Deliver was pressed', async () => {
    await openPage();
    const box = await openDialogFor(0);
    agent.on('GET', '/discovered', { items: [{ ...ITEMS[0], patient_id: 'P-CHANGED' }] });
    await nextPoll();
    expect(within(main()).getByText('P-CHANGED')).toBeInTheDocument();
    expect(within(box).getByText('ID do paciente:').parentElement!.textContent).toBe('ID do paciente: P-001');
  });
});
