import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent, reply, type FakeAgent } from '../test/fakeAgent';
import { renderRoute } from '../test/renderRoute';
import { advance } from '../test/timers';

const main = () => within(screen.getByRole('main'));
const button = (name: string) => main().getByRole('button', { name });
const press = (name: string) => act(async () => void fireEvent.click(button(name)));
const titleOf = (text: string) =>
  main().getByText(text).closest('.cds--inline-notification')!.querySelector('.cds--inline-notification__title');

/** A request the test answers when it wants: `release(answer)`. */
function held(agent: FakeAgent, method: string, path: string) {
  const pending: ((answer: unknown) => void)[] = [];
  agent.on(method, path, () => new Promise((resolve) => pending.push(resolve)));
  return { release: (answer: unknown) => pending.shift()!(answer) };
}

let agent: FakeAgent;
let confirm: ReturnType<typeof vi.fn>;
let alert: ReturnType<typeof vi.fn>;
let saved: string[];
beforeEach(() => {
  vi.useFakeTimers();
  agent = installFakeAgent();
  confirm = vi.fn(() => true);
  alert = vi.fn();
  vi.stubGlobal('confirm', confirm);
  vi.stubGlobal('alert', alert);
  saved = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:velumo/1');
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    saved.push(this.download);
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('purge', () => {
  it.each<[string, unknown, string]>([
    ['none purged', { ok: true, purged_count: 0 }, '0 séries removidas'],
    ['one purged, no singular form', { ok: true, purged_count: 1 }, '1 séries removidas'],
    ['no count: the number is left empty', { ok: true }, ' séries removidas'],
    ['a count that is not a number', { ok: true, purged_count: '12' }, ' séries removidas'],
  ])('asks first, then reports the count: %s', async (_name, answer, message) => {
    const purge = held(agent, 'POST', '/actions/purge-spool');
    renderRoute('/diagnostics', { agent });
    await press('Limpar Spool');
    expect(confirm).toHaveBeenCalledWith('Remover todas as séries entregues do spool? Esta ação não pode ser desfeita.');
    expect(button('Limpando...')).toBeDisabled();
    purge.release(answer);
    await advance(0);
    // The button is back before the message box opens over the page.
    expect(button('Limpar Spool')).toBeEnabled();
    expect(alert).not.toHaveBeenCalled();
    await advance(100);
    expect(alert).toHaveBeenCalledWith(message);
  });

  it('answering Cancel sends nothing', async () => {
    confirm.mockReturnValue(false);
    renderRoute('/diagnostics', { agent });
    await press('Limpar Spool');
    await advance(0);
    expect(agent.requestsTo('/actions/purge-spool')).toEqual([]);
    expect(alert).not.toHaveBeenCalled();
  });

  it('a failed purge is shown near its button, with no message box', async () => {
    agent.on('POST', '/actions/purge-spool', reply(409, 'Purge already running'));
    renderRoute('/diagnostics', { agent });
    await press('Limpar Spool');
    await advance(0);
    expect(titleOf('Purge already running')).toHaveTextContent(/^Erro$/);
    expect(alert).not.toHaveBeenCalled();
    expect(button('Limpar Spool')).toBeEnabled();
  });
});

describe('export', () => {
  it('one request however often pressed while it runs; the archive is saved under the dated name', async () => {
    vi.setSystemTime(new Date('2025-03-14T22:30:00-03:00'));
    const archive = held(agent, 'POST', '/diagnostics/export');
    renderRoute('/diagnostics', { agent });
    await press('Exportar ZIP');
    expect(button('Exportando...')).toBeDisabled();
    await act(async () => void fireEvent.click(button('Exportando...')));
    await advance(0);
    expect(agent.requestsTo('/diagnostics/export')).toHaveLength(1);
    archive.release(reply(200, 'PK\u0003\u0004', 'application/zip'));
    await advance(0);
    expect(saved).toEqual(['velumo-diagnostics-2025-03-15.zip']);
    expect(button('Exportar ZIP')).toBeEnabled();
    expect(confirm).not.toHaveBeenCalled();
  });

  it('a failed export is shown near its button with its status, and nothing is saved', async () => {
    agent.on('POST', '/diagnostics/export', reply(500, 'Could not export diagnostics: disk full'));
    renderRoute('/diagnostics', { agent });
    await press('Exportar ZIP');
    await advance(0);
    expect(titleOf('HTTP 500')).toHaveTextContent('Erro ao exportar diagnóstico');
    expect(saved).toEqual([]);
    expect(button('Exportar ZIP')).toBeEnabled();
  });

  it('runs beside a purge, each button showing only its own busy state', async () => {
    const archive = held(agent, 'POST', '/diagnostics/export');
    const purge = held(agent, 'POST', '/actions/purge-spool');
    renderRoute('/diagnostics', { agent });
    await press('Exportar ZIP');
    await advance(0);
    expect(button('Limpar Spool')).toBeEnabled();
    await press('Limpar Spool');
    await advance(0);
    expect([button('Exportando...'), button('Limpando...')].every((b) => b.hasAttribute('disabled'))).toBe(true);
    purge.release({ ok: true, purged_count: 2 });
    await advance(100);
    expect(alert).toHaveBeenCalledWith('2 séries removidas');
    expect(button('Limpar Spool')).toBeEnabled();
    expect(button('Exportando...')).toBeDisabled();
    archive.release(reply(200, 'PK', 'application/zip'));
    await advance(0);
    expect(button('Exportar ZIP')).toBeEnabled();
  });
});
