import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';

const entry = (level: string, message: string, timestamp = '2024-05-01T12:34:56.789123Z') => ({
  timestamp,
  level,
  target: 'velumo::pipeline',
  message,
});

const main = () => within(screen.getByRole('main'));
/** The body rows as their cells' texts. */
const rows = () =>
  [...screen.getByRole('main').querySelectorAll('tbody tr')].map((tr) =>
    [...tr.querySelectorAll('td')].map((td) => td.textContent),
  );
const messages = () => rows().map((cells) => cells[3]);

async function chooseLevel(item: string) {
  const select = main().getByRole('combobox', { name: 'Nível' }) as HTMLSelectElement;
  const option = main().getByRole('option', { name: item }) as HTMLOptionElement;
  await act(async () => void fireEvent.change(select, { target: { value: option.value } }));
}

let agent: FakeAgent;
let tail: unknown;
beforeEach(() => {
  vi.useFakeTimers();
  agent = installFakeAgent();
  agent.on('GET', '/logs/tail', () => tail);
});
afterEach(() => vi.useRealTimers());

describe('logs page', () => {
  it('shows the last 100 lines in reply order, refreshed every 3 s, as text', async () => {
    tail = {
      entries: [
        entry('ERROR', 'Upload failed: HTTP 503'),
        entry('warn', '<img src=x onerror="alert(1)">', '2024-05-01T12:34:56Z'),
        { level: 'INFO', target: 'velumo::scp', message: 'no timestamp' },
      ],
    };
    renderRoute('/logs', { agent });
    await advance(0);
    expect(agent.requestsTo('/logs/tail').map((r) => r.path)).toEqual(['/logs/tail?lines=100']);
    expect(main().getAllByRole('columnheader').map((th) => th.textContent)).toEqual([
      'Data/Hora',
      'Nível',
      'Origem',
      'Mensagem',
    ]);
    expect(rows()).toEqual([
      ['2024-05-01 12:34:56.789', 'ERROR', 'velumo::pipeline', 'Upload failed: HTTP 503'],
      ['2024-05-01 12:34:56Z', 'warn', 'velumo::pipeline', '<img src=x onerror="alert(1)">'],
      ['-', 'INFO', 'velumo::scp', 'no timestamp'],
    ]);
    expect(screen.getByRole('main').querySelector('tbody img')).toBeNull();
    const colours = [...screen.getByRole('main').querySelectorAll('tbody .cds--tag')].map((tag) =>
      [...tag.classList].find((c) => /^cds--tag--(red|warm-gray|blue|cool-gray)$/.test(c)),
    );
    expect(colours).toEqual(['cds--tag--red', 'cds--tag--cool-gray', 'cds--tag--blue']);

    tail = { entries: [entry('INFO', 'newer line')] };
    await advance(2999);
    expect(messages()).toHaveLength(3);
    await advance(1);
    expect(messages()).toEqual(['newer line']);
  });

  it('filters by exact level, keeps the choice across refreshes, forgets it on leaving', async () => {
    tail = { entries: [entry('ERROR', 'e1'), entry('WARN', 'w1'), entry('warn', 'w2'), entry('INFO', 'i1')] };
    const { go } = renderRoute('/logs', { agent });
    await advance(0);
    expect(main().getByRole('combobox', { name: 'Nível' })).toHaveDisplayValue('Todos');
    await chooseLevel('WARN');
    expect(messages()).toEqual(['w1']);

    tail = { entries: [entry('WARN', 'w3'), entry('ERROR', 'e2'), entry('WARN', 'w4')] };
    await advance(3000);
    expect(messages()).toEqual(['w3', 'w4']);

    // No line of the chosen level among the last ones: the header row alone.
    await chooseLevel('TRACE');
    expect(rows()).toEqual([]);
    expect(main().getAllByRole('columnheader')).toHaveLength(4);

    await go('/diagnostics');
    await go('/logs');
    await advance(0);
    expect(main().getByRole('combobox', { name: 'Nível' })).toHaveDisplayValue('Todos');
    expect(messages()).toEqual(['w3', 'e2', 'w4']);
  });

  it('a failed poll shows its text above the table and keeps the last lines until the next success', async () => {
    tail = { entries: [entry('INFO', 'kept')] };
    renderRoute('/logs', { agent });
    await advance(0);
    tail = reply(500, 'Log file is locked');
    await advance(3000);
    const error = main().getByText('Erro: Log file is locked');
    expect(error).toHaveClass('error-text');
    expect(messages()).toEqual(['kept']);

    tail = { entries: 'not a list' };
    await advance(3000);
    expect(main().queryByText(/Log file is locked/)).toBeNull();
    expect(rows()).toEqual([]);
  });

  it('names the level tags by line, the same on every visit', async () => {
    tail = { entries: [entry('ERROR', 'e1'), entry('INFO', 'i1'), entry('WARN', 'w1')] };
    const { go } = renderRoute('/logs', { agent });
    await advance(0);
    const tagIds = () => [...screen.getByRole('main').querySelectorAll('tbody [id]')].map((element) => element.id);
    const first = tagIds();
    expect(first).toEqual(['log-level-0', 'log-level-1', 'log-level-2']);

    await go('/diagnostics');
    await go('/logs');
    await advance(0);
    expect(tagIds()).toEqual(first);
  });
});
