import { fireEvent, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { baseDocument, byId, renderForm } from './formHarness';
import { InputsForm } from './InputsForm';
import type { ServiceConfig } from './serviceConfig';

// Whole pages with the design system's widgets render slowly on a busy machine; these are
// ceilings against a hang, not timings.
vi.setConfig({ testTimeout: 30_000 });

function withInputs(inputs: Partial<ServiceConfig['inputs']>): ServiceConfig {
  const doc = baseDocument();
  doc.inputs = { watch_folders: [], ...inputs };
  return doc;
}

const threeFolders = () =>
  withInputs({
    watch_folders: [
      { path: '/a', enabled: true, recursive: true, delete_after_upload: false, x_keep: 1 },
      { path: '/b', enabled: false, recursive: false, delete_after_upload: true },
      { path: '/c', enabled: true, recursive: false, delete_after_upload: false },
    ],
    dicom_scp: { enabled: true, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0', allowlist: ['CT'], ip_allowlist: [], x_scp: 'kept' },
  });

describe('inputs form', () => {
  it.each<[string, () => Promise<unknown>, (doc: ServiceConfig) => void]>([
    ['a path, typed with blanks', () => userEvent.type(byId('folder-path-1'), ' x '), (d) => (d.inputs.watch_folders[1]!.path = '/b x ')],
    ['a folder switched on', () => userEvent.click(byId('folder-enabled-1')), (d) => (d.inputs.watch_folders[1]!.enabled = true)],
    ['recursive switched off', () => userEvent.click(byId('folder-recursive-0')), (d) => (d.inputs.watch_folders[0]!.recursive = false)],
    ['delete after upload switched on', () => userEvent.click(byId('folder-delete-2')), (d) => (d.inputs.watch_folders[2]!.delete_after_upload = true)],
    ['the SCP switched off', () => userEvent.click(byId('scp-enabled')), (d) => (d.inputs.dicom_scp!.enabled = false)],
    ['the SCP AE title', () => userEvent.type(byId('scp-ae-title'), '2'), (d) => (d.inputs.dicom_scp!.ae_title = 'VELUMO2')],
    ['the SCP port', () => userEvent.type(byId('scp-port'), '9'), (d) => (d.inputs.dicom_scp!.port = 111169)],
    ['the bind address', () => userEvent.type(byId('scp-bind-addr'), '0'), (d) => (d.inputs.dicom_scp!.bind_addr = '0.0.0.00')],
    ['the IP allow-list', () => userEvent.type(byId('scp-ip-allowlist'), '10.0.0.1, 10.0.0.2'), (d) => (d.inputs.dicom_scp!.ip_allowlist = ['10.0.0.1', '10.0.0.2'])],
    ['the first of three folders removed', () => userEvent.click(screen.getAllByRole('button', { name: 'Remover Pasta' })[0]!), (d) => void d.inputs.watch_folders.splice(0, 1)],
  ])('%s changes that member alone', async (_name, act, change) => {
    const form = renderForm(InputsForm, threeFolders());
    await act();
    const expected = threeFolders();
    change(expected);
    expect(form.current()).toStrictEqual(expected);
  });

  it('after removing the first of three folders, the others move up with their own values', async () => {
    renderForm(InputsForm, threeFolders());
    await userEvent.click(screen.getAllByRole('button', { name: 'Remover Pasta' })[0]!);
    expect(byId('folder-path-0').value).toBe('/b');
    expect(byId('folder-enabled-0')).toHaveAttribute('aria-checked', 'false');
    expect(byId('folder-delete-0')).toHaveAttribute('aria-checked', 'true');
    expect(byId('folder-path-1').value).toBe('/c');
    expect(byId('folder-path-2')).toBeNull();
  });

  it('an empty list shows its note; a new folder is marked invalid at once and starts enabled, not recursive, not deleting', async () => {
    const form = renderForm(InputsForm, withInputs({}));
    expect(screen.getByText('Nenhuma pasta monitorada. Clique em "Adicionar Pasta" para adicionar.')).toHaveClass('empty');
    await userEvent.click(screen.getByRole('button', { name: 'Adicionar Pasta' }));
    expect(byId('folder-path-0')).toHaveAttribute('data-invalid', 'true');
    expect(screen.getByText('O caminho é obrigatório')).toBeInTheDocument();
    expect(byId('folder-enabled-0')).toHaveAttribute('aria-checked', 'true');
    expect(byId('folder-recursive-0')).toHaveAttribute('aria-checked', 'false');
    expect(byId('folder-delete-0')).toHaveAttribute('aria-checked', 'false');
    expect(form.current().inputs.watch_folders).toStrictEqual([{ path: '', enabled: true, recursive: false, delete_after_upload: false }]);
    await userEvent.type(byId('folder-path-0'), '/in');
    expect(screen.queryByText('O caminho é obrigatório')).toBeNull();
  });

  it('without an SCP: a note and the enable button, which puts the new block in place and disappears', async () => {
    const form = renderForm(InputsForm, withInputs({ dicom_scp: null }));
    expect(screen.getByText('DICOM SCP não configurado.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Habilitar SCP' }));
    expect(form.current().inputs.dicom_scp).toStrictEqual({
      enabled: true,
      ae_title: 'VELUMO',
      port: 11116,
      bind_addr: '0.0.0.0',
      allowlist: [],
      ip_allowlist: [],
    });
    expect(screen.queryByRole('button', { name: 'Habilitar SCP' })).toBeNull();
    expect(byId('scp-ae-title').value).toBe('VELUMO');
    expect(byId('scp-port').value).toBe('11116');
    expect(byId('scp-allowlist').value).toBe('');
    expect(byId('scp-allowlist')).toHaveAttribute('placeholder', 'Deixe vazio para aceitar todos');
  });

  it('a switched-off SCP disables its fields but keeps their values, and shows no invalid port', async () => {
    const doc = threeFolders();
    doc.inputs.dicom_scp!.port = 0;
    renderForm(InputsForm, doc);
    expect(byId('scp-port')).toHaveAttribute('data-invalid');
    await userEvent.click(byId('scp-enabled'));
    for (const id of ['scp-ae-title', 'scp-port', 'scp-bind-addr', 'scp-allowlist', 'scp-ip-allowlist']) expect(byId(id)).toBeDisabled();
    expect(byId('scp-enabled')).toBeEnabled();
    expect(byId('scp-port')).not.toHaveAttribute('data-invalid');
    expect(byId('scp-ae-title').value).toBe('VELUMO');
    expect(byId('scp-allowlist').value).toBe('CT');
    await userEvent.click(byId('scp-enabled'));
    expect(byId('scp-ae-title')).toBeEnabled();
    expect(byId('scp-ae-title').value).toBe('VELUMO');
  });

  it.each<[string, string[]]>([
    ['CT_SIM01, MR_PLAN,', ['CT_SIM01', 'MR_PLAN']],
    [' , ,', []],
  ])('an allow-list typed as %j keeps its text on screen and stores %j', async (text, list) => {
    const doc = threeFolders();
    doc.inputs.dicom_scp!.allowlist = [];
    const form = renderForm(InputsForm, doc);
    await userEvent.type(byId('scp-allowlist'), text);
    expect(byId('scp-allowlist').value).toBe(text);
    expect(form.current().inputs.dicom_scp!.allowlist).toStrictEqual(list);
  });

  it('an AE title takes no seventeenth character', async () => {
    const form = renderForm(InputsForm, threeFolders());
    await userEvent.clear(byId('scp-ae-title'));
    await userEvent.type(byId('scp-ae-title'), 'ABCDEFGHIJKLMNOPQ');
    expect(form.current().inputs.dicom_scp!.ae_title).toBe('ABCDEFGHIJKLMNOP');
  });

  it('an emptied port stores 0 and is marked invalid; one above 65535 is marked too and kept', async () => {
    const form = renderForm(InputsForm, threeFolders());
    fireEvent.change(byId('scp-port'), { target: { value: '' } });
    expect(form.current().inputs.dicom_scp!.port).toBe(0);
    expect(byId('scp-port')).toHaveAttribute('data-invalid');
    fireEvent.change(byId('scp-port'), { target: { value: '70000' } });
    expect(form.current().inputs.dicom_scp!.port).toBe(70000);
    expect(byId('scp-port')).toHaveAttribute('data-invalid');
  });

  it('read-only: nothing can be changed', async () => {
    const form = renderForm(InputsForm, threeFolders(), { readOnly: true });
    await userEvent.type(byId('folder-path-0'), 'x');
    await userEvent.click(byId('folder-enabled-0'));
    await userEvent.type(byId('scp-allowlist'), ',x');
    expect(screen.getByRole('button', { name: 'Adicionar Pasta' })).toBeDisabled();
    for (const button of screen.getAllByRole('button', { name: 'Remover Pasta' })) expect(button).toBeDisabled();
    expect(form.edits()).toBe(0);
    expect(byId('scp-allowlist').value).toBe('CT');
  });

  it('a list of 500 folders stays editable, one row at a time', async () => {
    const doc = withInputs({ watch_folders: Array.from({ length: 500 }, (_, i) => ({ path: `/in/${i}`, enabled: true })) });
    const form = renderForm(InputsForm, doc);
    await userEvent.type(byId('folder-path-499'), '/x');
    expect(form.current().inputs.watch_folders[499]!.path).toBe('/in/499/x');
    expect(form.current().inputs.watch_folders[0]!.path).toBe('/in/0');
  });
});
