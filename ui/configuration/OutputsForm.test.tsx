import { fireEvent, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { baseDocument, byId, renderForm } from './formHarness';
import { OutputsForm } from './OutputsForm';
import type { ServiceConfig } from './serviceConfig';

// Whole pages with the design system's widgets render slowly on a busy machine; these are
// ceilings against a hang, not timings.
vi.setConfig({ testTimeout: 30_000 });

function withOutputs(outputs: Partial<ServiceConfig['outputs']>): ServiceConfig {
  const doc = baseDocument();
  doc.outputs = { dicom_scu: [], ...outputs };
  return doc;
}

const folderOn = () => ({ path: '/out', enabled: true, naming_template: '{PatientID}' });
const tps = () => ({ name: 'TPS', ae_title: 'TPS_MAIN', host: '10.0.0.5', port: 104, calling_aet: 'VELUMO', enabled: true, x_keep: [1] });
const full = () => withOutputs({ folder: folderOn(), dicom_scu: [tps(), { ...tps(), name: 'Archive', enabled: false }] });

const radio = (name: string) => screen.getByRole('radio', { name });
const targetsLine = () => document.querySelector('.output-targets')!;

describe('outputs form', () => {
  it('with the mode absent, "both" is selected and picking it again writes nothing; another mode is written', async () => {
    const form = renderForm(OutputsForm, full());
    expect(radio('Ambos (pasta + TPS)')).toBeChecked();
    expect(screen.getByRole('group', { name: 'Para onde o RTSTRUCT é entregue' })).toBeInTheDocument();
    await userEvent.click(radio('Ambos (pasta + TPS)'));
    expect(form.current()).toStrictEqual(full());
    await userEvent.click(radio('Somente TPS (DICOM SCU)'));
    expect(form.current()).toStrictEqual({ ...full(), outputs: { ...full().outputs, mode: 'tps_only' } });
  });

  it('a mode it does not know selects none of the three', () => {
    renderForm(OutputsForm, withOutputs({ mode: 'mirror' }));
    expect(screen.getAllByRole('radio').filter((r) => (r as HTMLInputElement).checked)).toHaveLength(0);
  });

  it.each<[string, ServiceConfig, string, string | null]>([
    ['both, folder and destination usable', full(), 'Este RTSTRUCT irá para: Pasta de Saída + Destinos DICOM SCU', null],
    ['both, nothing configured', withOutputs({ mode: 'both' }), 'Este RTSTRUCT irá para: (nenhum destino)', 'Nenhum destino de entrega utilizável — o RTSTRUCT não será entregue em lugar nenhum.'],
    [
      'tps_only, folder usable, no enabled destination',
      withOutputs({ mode: 'tps_only', folder: folderOn(), dicom_scu: [{ ...tps(), enabled: false }] }),
      'Este RTSTRUCT irá para: (nenhum destino)',
      'Modo somente-TPS selecionado, mas não há destino SCU habilitado configurado.',
    ],
    [
      'folder_only with the folder off',
      withOutputs({ mode: 'folder_only', folder: { ...folderOn(), enabled: false }, dicom_scu: [tps()] }),
      'Este RTSTRUCT irá para: (nenhum destino)',
      'Modo somente-pasta selecionado, mas não há pasta habilitada com caminho configurado.',
    ],
  ])('%s: the targets line and the warning', (_name, doc, line, warning) => {
    renderForm(OutputsForm, doc);
    expect(targetsLine()).toHaveTextContent(line);
    if (warning === null) expect(screen.queryByText('Nenhum destino utilizável')).toBeNull();
    else expect(screen.getByText('Nenhum destino utilizável').closest('.cds--inline-notification')).toHaveTextContent(warning);
  });

  it('the targets line follows the edits at once', async () => {
    renderForm(OutputsForm, withOutputs({ folder: folderOn() }));
    expect(targetsLine()).toHaveTextContent('Este RTSTRUCT irá para: Pasta de Saída');
    await userEvent.click(byId('folder-out-enabled'));
    expect(targetsLine()).toHaveTextContent('(nenhum destino)');
  });

  it('without an output folder: a note and the enable button, which puts the new block in place', async () => {
    const form = renderForm(OutputsForm, withOutputs({}));
    expect(screen.getByText('Saída em pasta não configurada.')).toHaveClass('empty');
    expect(screen.getByText('Nenhum destino SCU configurado.')).toHaveClass('empty');
    await userEvent.click(screen.getByRole('button', { name: 'Habilitar' }));
    expect(form.current().outputs.folder).toStrictEqual({ path: '', enabled: true, naming_template: null });
    expect(screen.queryByRole('button', { name: 'Habilitar' })).toBeNull();
  });

  it('a switched-off output folder disables its path and template and keeps them', async () => {
    renderForm(OutputsForm, full());
    await userEvent.click(byId('folder-out-enabled'));
    expect(byId('folder-out-path')).toBeDisabled();
    expect(byId('folder-out-naming')).toBeDisabled();
    expect(byId('folder-out-path').value).toBe('/out');
    expect(byId('folder-out-naming').value).toBe('{PatientID}');
  });

  it.each<[string, () => Promise<unknown> | void, (doc: ServiceConfig) => void]>([
    ['the output path', () => userEvent.type(byId('folder-out-path'), ' '), (d) => (d.outputs.folder!.path = '/out ')],
    ['an emptied naming template is stored as null', () => userEvent.clear(byId('folder-out-naming')), (d) => (d.outputs.folder!.naming_template = null)],
    ['a name', () => userEvent.type(byId('scu-name-1'), '2'), (d) => (d.outputs.dicom_scu[1]!.name = 'Archive2')],
    ['an AE title', () => userEvent.type(byId('scu-aet-0'), 'X'), (d) => (d.outputs.dicom_scu[0]!.ae_title = 'TPS_MAINX')],
    ['a host', () => userEvent.type(byId('scu-host-1'), '0'), (d) => (d.outputs.dicom_scu[1]!.host = '10.0.0.50')],
    ['a port', () => void fireEvent.change(byId('scu-port-0'), { target: { value: '11112' } }), (d) => (d.outputs.dicom_scu[0]!.port = 11112)],
    ['an emptied calling AE title is stored as null', () => userEvent.clear(byId('scu-calling-aet-0')), (d) => (d.outputs.dicom_scu[0]!.calling_aet = null)],
    ['a destination switched on', () => userEvent.click(byId('scu-enabled-1')), (d) => (d.outputs.dicom_scu[1]!.enabled = true)],
    ['the first destination removed', () => userEvent.click(screen.getAllByRole('button', { name: 'Remover Destino' })[0]!), (d) => void d.outputs.dicom_scu.splice(0, 1)],
    [
      'a destination added',
      () => userEvent.click(screen.getByRole('button', { name: 'Adicionar Destino' })),
      (d) => d.outputs.dicom_scu.push({ name: '', ae_title: '', host: '', port: 104, calling_aet: null, enabled: true }),
    ],
  ])('%s changes that member alone', async (_name, act, change) => {
    const form = renderForm(OutputsForm, full());
    await act();
    const expected = full();
    change(expected);
    expect(form.current()).toStrictEqual(expected);
  });

  it('an emptied calling AE title shows its placeholder; AE titles take at most 16 characters', async () => {
    const form = renderForm(OutputsForm, full());
    await userEvent.clear(byId('scu-calling-aet-0'));
    expect(byId('scu-calling-aet-0')).toHaveAttribute('placeholder', 'Padrão');
    await userEvent.type(byId('scu-calling-aet-0'), 'ABCDEFGHIJKLMNOPQ');
    await userEvent.clear(byId('scu-aet-0'));
    await userEvent.type(byId('scu-aet-0'), 'ABCDEFGHIJKLMNOPQ');
    expect(form.current().outputs.dicom_scu[0]).toMatchObject({ calling_aet: 'ABCDEFGHIJKLMNOP', ae_title: 'ABCDEFGHIJKLMNOP' });
  });

  it('a port above 65535 is marked and kept; no other destination field carries a mark', () => {
    const doc = full();
    doc.outputs.dicom_scu[0] = { ...tps(), host: '', ae_title: '', port: 70000 };
    renderForm(OutputsForm, doc);
    expect(byId('scu-port-0')).toHaveAttribute('data-invalid');
    expect(byId('scu-port-0').value).toBe('70000');
    expect(byId('scu-host-0')).not.toHaveAttribute('data-invalid');
    expect(byId('scu-aet-0')).not.toHaveAttribute('data-invalid');
  });

  it('read-only: nothing can be changed', async () => {
    const form = renderForm(OutputsForm, full(), { readOnly: true });
    await userEvent.click(radio('Somente pasta'));
    await userEvent.type(byId('scu-host-0'), 'x');
    await userEvent.click(byId('scu-enabled-1'));
    expect(screen.getByRole('button', { name: 'Adicionar Destino' })).toBeDisabled();
    expect(form.edits()).toBe(0);
  });
});
