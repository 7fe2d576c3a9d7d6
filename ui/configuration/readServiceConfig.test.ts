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

  it.each<[string, unknown, DocumentProblem]>([
    ['null', null, { key: 'config.notAnObject' }],
    ['a list', [smallestDocument()], { key: 'config.notAnObject' }],
    ['a text', '{"inputs":{}}', { key: 'config.notAnObject' }],
    ['no inputs', withMember('inputs', undefined), { key: 'config.memberMissing', member: 'inputs' }],
    ['outputs as a list', withMember('outputs', []), { key: 'config.memberWrongType', member: 'outputs', expected: 'object' }],
    ['behavior null', withMember('behavior', null), { key: 'config.memberWrongType', member: 'behavior', expected: 'object' }],
    ['watch folders not a list', withMember('inputs.watch_folders', {}), { key: 'config.memberWrongType', member: 'inputs.watch_folders', expected: 'array' }],
    ['a watch folder that is a text', withMember('inputs.watch_folders', ['/in']), { key: 'config.memberWrongType', member: 'inputs.watch_folders[0]', expected: 'object' }],
    ['a path that is a number', withMember('inputs.watch_folders', [{ path: 5 }]), { key: 'config.memberWrongType', member: 'inputs.watch_folders[0].path', expected: 'string' }],
    ['an SCP without allow-lists', withMember('inputs.dicom_scp', { enabled: true, ip_allowlist: [] }), { key: 'config.memberMissing', member: 'inputs.dicom_scp.allowlist' }],
    ['an allow-list entry that is a number', withMember('inputs.dicom_scp', { allowlist: [1], ip_allowlist: [] }), { key: 'config.memberWrongType', member: 'inputs.dicom_scp.allowlist[0]', expected: 'string' }],
    ['a port as text', withMember('outputs.dicom_scu', [{ ae_title: 'A', host: 'h', port: '104' }]), { key: 'config.memberWrongType', member: 'outputs.dicom_scu[0].port', expected: 'number' }],
    ['a destination without host', withMember('outputs.dicom_scu', [{ ae_title: 'A' }]), { key: 'config.memberMissing', member: 'outputs.dicom_scu[0].host' }],
    ['a switch as text', withMember('outputs.folder', { path: '/out', enabled: 'yes' }), { key: 'config.memberWrongType', member: 'outputs.folder.enabled', expected: 'boolean' }],
    ['a mode that is a number', withMember('outputs.mode', 2), { key: 'config.memberWrongType', member: 'outputs.mode', expected: 'string | null' }],
    ['a required number that is null', withMember('behavior.max_files_per_chunk', null), { key: 'config.memberWrongType', member: 'behavior.max_files_per_chunk', expected: 'number' }],
    ['sync as a list', withMember('sync', []), { key: 'config.memberWrongType', member: 'sync', expected: 'object' }],
    ['a sync switch of the wrong type', withMember('sync', { enabled: 1 }), { key: 'config.memberWrongType', member: 'sync.enabled', expected: 'boolean | null' }],
    ['a sync member of the wrong type', withMember('sync', { backfill_limit: '100' }), { key: 'config.memberWrongType', member: 'sync.backfill_limit', expected: 'number | null' }],
    ['a realm that is missing', withMember('auth.realm', undefined), { key: 'config.memberMissing', member: 'auth.realm' }],
  ])('refuses %s, naming the member', (_name, reply, problem) => {
    const read = readServiceConfig(reply);
    expect(read.config).toBeNull();
    expect(read.problem).toEqual(problem);
  });

  it.each<[DocumentProblem, string]>([
    [{ key: 'config.notAnObject' }, 'A configuração do serviço não é um objeto JSON.'],
    [{ key: 'config.memberMissing', member: 'auth.realm' }, 'Falta auth.realm.'],
    [
      { key: 'config.memberWrongType', member: 'sync.backfill_limit', expected: 'number | null' },
      'sync.backfill_limit tem o tipo errado: esperado number | null.',
    ],
  ])('says %o in the interface language, members and types by their JSON names', (problem, text) => {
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
