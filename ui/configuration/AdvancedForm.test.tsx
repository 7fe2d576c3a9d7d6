import { fireEvent, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { AdvancedForm } from './AdvancedForm';
import { baseDocument, byId, renderForm } from './formHarness';
import type { ServiceConfig } from './serviceConfig';

// Whole pages with the design system's widgets render slowly on a busy machine; these are
// ceilings against a hang, not timings.
vi.setConfig({ testTimeout: 30_000 });

const syncSwitch = () => byId('sync-enabled');
const autoDeliverSwitch = () => byId('sync-auto-deliver');
const warningTitle = 'Entrega automática ativada';

describe('advanced form', () => {
  it('without sync and delivery it shows their defaults, both switches off and no warning', () => {
    renderForm(AdvancedForm, baseDocument());
    expect(syncSwitch()).toHaveAttribute('aria-checked', 'false');
    expect(autoDeliverSwitch()).toHaveAttribute('aria-checked', 'false');
    expect(screen.getAllByText('Desativado')).toHaveLength(2);
    const shown = (ids: string[]) => ids.map((id) => byId(id).value);
    expect(shown(['sync-backfill-limit', 'sync-window-days', 'sync-poll-interval'])).toEqual(['100', '30', '300']);
    expect(
      shown(['delivery-retry-window', 'delivery-rediscovery-interval', 'delivery-backoff-initial', 'delivery-backoff-max', 'delivery-max-real-failures']),
    ).toEqual(['86400', '3600', '30', '1800', '5']);
    expect(screen.queryByText(warningTitle)).toBeNull();
  });

  it('switching sync on writes a section holding only that member; the others go on showing their defaults', async () => {
    const form = renderForm(AdvancedForm, baseDocument());
    await userEvent.click(syncSwitch());
    expect(form.current().sync).toStrictEqual({ enabled: true });
    expect(screen.getByText('Ativado')).toBeInTheDocument();
    expect(byId('sync-backfill-limit').value).toBe('100');
  });

  it('the up arrow of the retry window writes one more than the default into a new delivery section', async () => {
    const form = renderForm(AdvancedForm, baseDocument());
    const wrapper = byId('delivery-retry-window').closest('.cds--number')!;
    await userEvent.click(wrapper.querySelector('button.up-icon')!);
    expect(form.current().delivery).toStrictEqual({ retry_window_secs: 86401 });
  });

  it('the auto-delivery warning follows its switch alone, also while sync is off', async () => {
    renderForm(AdvancedForm, { ...baseDocument(), sync: { enabled: false } });
    await userEvent.click(autoDeliverSwitch());
    expect(screen.getByText(warningTitle).closest('.cds--inline-notification')).toHaveTextContent(
      'RTSTRUCTs descobertos com identidade completa do paciente',
    );
    await userEvent.click(autoDeliverSwitch());
    expect(screen.queryByText(warningTitle)).toBeNull();
  });

  it.each<[string, string, string, (doc: ServiceConfig) => void]>([
    ['an emptied API base URL is stored empty', 'cloud-api-base', '', (d) => (d.cloud.api_base_url = '')],
    ['an upload endpoint as typed', 'cloud-upload-endpoint', ' https://up ', (d) => (d.cloud.upload_endpoint = ' https://up ')],
    ['a DICOMweb base of spaces is stored as null', 'cloud-dicomweb-base', '   ', (d) => (d.cloud.dicomweb_base = null)],
    ['a DICOMweb base is stored untrimmed', 'cloud-dicomweb-base', ' /dw ', (d) => (d.cloud.dicomweb_base = ' /dw ')],
    ['the idle timeout', 'behavior-idle-timeout', '120', (d) => (d.behavior.series_idle_timeout_seconds = 120)],
    ['files per chunk', 'behavior-max-files', '1000', (d) => (d.behavior.max_files_per_chunk = 1000)],
    ['the poll interval, emptied, as 0', 'behavior-poll-interval', '', (d) => (d.behavior.poll_interval_secs = 0)],
    ['the backfill limit', 'sync-backfill-limit', '250', (d) => (d.sync = { backfill_limit: 250 })],
    ['the backfill window', 'sync-window-days', '7', (d) => (d.sync = { backfill_window_days: 7 })],
    ['the sync interval', 'sync-poll-interval', '600', (d) => (d.sync = { poll_interval_secs: 600 })],
    ['a fraction, kept as typed', 'delivery-retry-window', '90.5', (d) => (d.delivery = { retry_window_secs: 90.5 })],
    ['the re-discovery interval', 'delivery-rediscovery-interval', '7200', (d) => (d.delivery = { rediscovery_interval_secs: 7200 })],
    ['the initial backoff, larger than the maximum', 'delivery-backoff-initial', '3600', (d) => (d.delivery = { backoff_initial_secs: 3600 })],
    ['the maximum backoff', 'delivery-backoff-max', '60', (d) => (d.delivery = { backoff_max_secs: 60 })],
    ['the real failures', 'delivery-max-real-failures', '9', (d) => (d.delivery = { max_real_failures: 9 })],
  ])('%s', (_name, id, text, change) => {
    const form = renderForm(AdvancedForm, baseDocument());
    fireEvent.change(byId(id), { target: { value: text } });
    const expected = baseDocument();
    change(expected);
    expect(form.current()).toStrictEqual(expected);
  });

  it('the DICOMweb field shows null as empty, with its fixed placeholder and help text', () => {
    renderForm(AdvancedForm, baseDocument());
    expect(byId('cloud-dicomweb-base').value).toBe('');
    expect(byId('cloud-dicomweb-base')).toHaveAttribute('placeholder', '/api/dicomweb');
    expect(screen.getByText(/Vazio usa o padrão \(\/api\/dicomweb\)/)).toBeInTheDocument();
  });

  it('a retry window of 59 is marked invalid and kept', () => {
    const form = renderForm(AdvancedForm, { ...baseDocument(), delivery: { retry_window_secs: 59 } });
    expect(byId('delivery-retry-window')).toHaveAttribute('data-invalid');
    expect(byId('delivery-backoff-max')).not.toHaveAttribute('data-invalid');
    expect(form.current().delivery).toStrictEqual({ retry_window_secs: 59 });
  });

  it('read-only: nothing can be changed', async () => {
    const form = renderForm(AdvancedForm, baseDocument(), { readOnly: true });
    await userEvent.type(byId('cloud-api-base'), 'x');
    await userEvent.click(syncSwitch());
    await userEvent.type(byId('sync-backfill-limit'), '1');
    expect(form.edits()).toBe(0);
  });
});
