import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import { smallestDocument } from './formHarness';
import { problemText, readServiceConfig, type DocumentProblem } from './readServiceConfig';

describe('reading the agent reply', () => {
  const withMember = (path: string, value: unknown) => {
    const doc = structuredClone(smallestDocument()) as unknown as Record<string, unknown>;
    const steps = path.split('.');
    let node = doc;
    for (const step of steps.slice(0, -1)) node = node[step] as Record<string, unknown>;
    if (value === undefined) delete node[steps.at(-1)!];
    else node[steps.at(-1)!] = value;
    return doc;
  };

  it.each<[string, unknown, DocumentProblem['key'], string]>([
    ['null', null, 'config.notAnObject', ''],
    ['a list', [smallestDocument()], 'config.notAnObject', ''],
    ['a text', '{"inputs":{}}', 'config.notAnObject', ''],
    ['no inputs', withMember('inputs', undefined), 'config.memberMissing', 'inputs'],
    ['outputs as a list', withMember('outputs', []), 'config.memberNotObject', 'outputs'],
    ['behavior null', withMember('behavior', null), 'config.memberNotObject', 'behavior'],
    ['watch folders not a list', withMember('inputs.watch_folders', {}), 'config.memberNotList', 'inputs.watch_folders'],
    ['a watch folder that is a text', withMember('inputs.watch_folders', ['/in']), 'config.memberNotObject', 'inputs.watch_folders[0]'],
    ['a path that is a number', withMember('inputs.watch_folders', [{ path: 5 }]), 'config.memberNotText', 'inputs.watch_folders[0].path'],
    ['an SCP without allow-lists', withMember('inputs.dicom_scp', { enabled: true, ip_allowlist: [] }), 'config.memberMissing', 'inputs.dicom_scp.allowlist'],
    ['an allow-list entry that is a number', withMember('inputs.dicom_scp', { allowlist: [1], ip_allowlist: [] }), 'config.memberNotText', 'inputs.dicom_scp.allowlist[0]'],
    ['a port as text', withMember('outputs.dicom_scu', [{ ae_title: 'A', host: 'h', port: '104' }]), 'config.memberNotNumber', 'outputs.dicom_scu[0].port'],
    ['a destination without host', withMember('outputs.dicom_scu', [{ ae_title: 'A' }]), 'config.memberMissing', 'outputs.dicom_scu[0].host'],
    ['a switch as text', withMember('outputs.folder', { path: '/out', enabled: 'yes' }), 'config.memberNotBoolean', 'outputs.folder.enabled'],
    ['a mode that is a number', withMember('outputs.mode', 2), 'config.memberNotTextOrNull', 'outputs.mode'],
    ['a required number that is null', withMember('behavior.max_files_per_chunk', null), 'config.memberNotNumber', 'behavior.max_files_per_chunk'],
    ['sync as a list', withMember('sync', []), 'config.memberNotObject', 'sync'],
    ['a sync switch of the wrong type', withMember('sync', { enabled: 1 }), 'config.memberNotBooleanOrNull', 'sync.enabled'],
    ['a sync member of the wrong type', withMember('sync', { backfill_limit: '100' }), 'config.memberNotNumberOrNull', 'sync.backfill_limit'],
    ['a realm that is missing', withMember('auth.realm', undefined), 'config.memberMissing', 'auth.realm'],
  ])('refuses %s, naming the member', (_name, reply, key, member) => {
    const read = readServiceConfig(reply);
    expect(read.config).toBeNull();
    expect(read.problem).toEqual({ key, member });
  });

  it.each<[DocumentProblem, string]>([
    [{ key: 'config.notAnObject', member: '' }, 'A configuração do serviço não é um objeto JSON.'],
    [{ key: 'config.memberMissing', member: 'auth.realm' }, 'Falta auth.realm.'],
    [{ key: 'config.memberNotNumberOrNull', member: 'sync.backfill_limit' }, 'sync.backfill_limit deve ser um número ou null.'],
  ])('says %o in the interface language, the member by its JSON name', (problem, text) => {
    expect(problemText(i18next.t, problem)).toBe(text);
  });

  it.each<[string, unknown]>([
    ['the smallest document', smallestDocument()],
    ['null optional blocks and members', withMember('sync', { enabled: null, backfill_limit: null })],
    ['a null SCP and output folder', { ...smallestDocument(), inputs: { watch_folders: [], dicom_scp: null }, outputs: { dicom_scu: [], folder: null, mode: null } }],
    ['a mode the dashboard does not know', withMember('outputs.mode', 'mirror')],
    ['members of any type the dashboard does not know', { ...smallestDocument(), log_level: 3, storage: [null] }],
  ])('takes %s', (_name, reply) => {
    expect(readServiceConfig(reply).problem).toBeNull();
  });
});
