import { describe, expect, it } from 'vitest';
import { smallestDocument } from './formHarness';
import { readServiceConfig } from './readServiceConfig';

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

  it.each<[string, unknown, string]>([
    ['null', null, 'not a JSON object'],
    ['a list', [smallestDocument()], 'not a JSON object'],
    ['a text', '{"inputs":{}}', 'not a JSON object'],
    ['no inputs', withMember('inputs', undefined), 'inputs is missing'],
    ['outputs as a list', withMember('outputs', []), 'outputs must be an object'],
    ['behavior null', withMember('behavior', null), 'behavior must be an object'],
    ['watch folders not a list', withMember('inputs.watch_folders', {}), 'inputs.watch_folders must be a list'],
    ['a watch folder that is a text', withMember('inputs.watch_folders', ['/in']), 'inputs.watch_folders[0] must be an object'],
    ['a path that is a number', withMember('inputs.watch_folders', [{ path: 5 }]), 'inputs.watch_folders[0].path must be a text'],
    ['an SCP without allow-lists', withMember('inputs.dicom_scp', { enabled: true, ip_allowlist: [] }), 'inputs.dicom_scp.allowlist is missing'],
    ['an allow-list entry that is a number', withMember('inputs.dicom_scp', { allowlist: [1], ip_allowlist: [] }), 'inputs.dicom_scp.allowlist[0] must be a text'],
    ['a port as text', withMember('outputs.dicom_scu', [{ ae_title: 'A', host: 'h', port: '104' }]), 'outputs.dicom_scu[0].port must be a number'],
    ['a destination without host', withMember('outputs.dicom_scu', [{ ae_title: 'A' }]), 'outputs.dicom_scu[0].host is missing'],
    ['a switch as text', withMember('outputs.folder', { path: '/out', enabled: 'yes' }), 'outputs.folder.enabled must be true or false'],
    ['a mode that is a number', withMember('outputs.mode', 2), 'outputs.mode must be a text or null'],
    ['a required number that is null', withMember('behavior.max_files_per_chunk', null), 'behavior.max_files_per_chunk must be a number'],
    ['sync as a list', withMember('sync', []), 'sync must be an object'],
    ['a sync member of the wrong type', withMember('sync', { backfill_limit: '100' }), 'sync.backfill_limit must be a number or null'],
    ['a realm that is missing', withMember('auth.realm', undefined), 'auth.realm is missing'],
  ])('refuses %s, naming the member', (_name, reply, problem) => {
    const read = readServiceConfig(reply);
    expect(read.config).toBeNull();
    expect(read.problem).toContain(problem);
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
