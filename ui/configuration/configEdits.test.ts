import { describe, expect, it } from 'vitest';
import { shownDelivery, shownSync } from './configDefaults';
import {
  addScuDestination,
  addWatchFolder,
  enableFolderOutput,
  enableScp,
  removeScuDestination,
  removeWatchFolder,
  setBehavior,
  setCloud,
  setDelivery,
  setFolderOutput,
  setOutputMode,
  setScp,
  setScpAllowList,
  setScuDestination,
  setSync,
  setWatchFolder,
} from './configEdits';
import { smallestDocument } from './formHarness';
import { readServiceConfig } from './readServiceConfig';
import { copyConfig, type ServiceConfig } from './serviceConfig';

// Random documents and random edits, checked against the same edits written plainly.

type Json = null | boolean | number | string | Json[] | { [member: string]: Json };
type Doc = { [member: string]: Json };

/** A small seeded generator, so that a failing case can be run again from its seed. */
function random(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (max: number) => Math.floor(next() * max);
  const pick = <T,>(items: readonly T[]): T => items[int(items.length)]!;
  const chance = (p: number) => next() < p;
  const text = () => pick(['', ' ', '   ', 'a', ' padded ', '/Users/Shared/Velumo', 'Ação é ß', 'x'.repeat(int(40)), '{PatientID}', '"quoted",']);
  const value = (depth = 0): Json => {
    const kind = int(depth > 2 ? 4 : 6);
    if (kind === 0) return null;
    if (kind === 1) return chance(0.5);
    if (kind === 2) return pick([0, -1, 3.25, 65536, 1e9]);
    if (kind === 3) return text();
    if (kind === 4) return Array.from({ length: int(3) }, () => value(depth + 1));
    return unknownMembers(depth + 1, {});
  };
  // Members the dashboard does not know, named so they can never clash with one it does.
  const unknownMembers = (depth: number, into: Doc): Doc => {
    for (let i = int(3); i > 0; i--) into[`x_${int(1000)}_${i}`] = value(depth);
    return into;
  };
  const maybe = (into: Doc, member: string, make: () => Json, p = 0.7) => {
    if (chance(p)) into[member] = make();
  };
  return { int, pick, chance, text, value, unknownMembers, maybe };
}

type Rng = ReturnType<typeof random>;

function randomDocument(r: Rng): Doc {
  const bool = () => r.chance(0.5);
  const port = () => r.pick([104, 11112, 0, 70000, 1]);
  const folder = (): Doc => {
    const f: Doc = { path: r.text() };
    r.maybe(f, 'enabled', bool);
    r.maybe(f, 'recursive', bool);
    r.maybe(f, 'delete_after_upload', bool);
    return r.unknownMembers(0, f);
  };
  const destination = (): Doc => {
    const d: Doc = { ae_title: r.text(), host: r.text() };
    r.maybe(d, 'name', r.text);
    r.maybe(d, 'port', port);
    r.maybe(d, 'calling_aet', () => (r.chance(0.5) ? null : r.text()));
    r.maybe(d, 'enabled', bool);
    return r.unknownMembers(0, d);
  };
  const inputs: Doc = { watch_folders: Array.from({ length: r.int(4) }, folder) };
  r.maybe(inputs, 'dicom_scp', () => {
    if (r.chance(0.3)) return null;
    const scp: Doc = { allowlist: ['CT_SIM01', 'MR'], ip_allowlist: [] };
    r.maybe(scp, 'enabled', bool);
    r.maybe(scp, 'ae_title', r.text);
    r.maybe(scp, 'port', port);
    r.maybe(scp, 'bind_addr', r.text);
    return r.unknownMembers(0, scp);
  });
  const outputs: Doc = { dicom_scu: Array.from({ length: r.int(4) }, destination) };
  r.maybe(outputs, 'mode', () => r.pick([null, 'both', 'tps_only', 'folder_only', 'mirror']), 0.6);
  r.maybe(outputs, 'folder', () => {
    if (r.chance(0.3)) return null;
    const f: Doc = { path: r.text() };
    r.maybe(f, 'enabled', bool);
    r.maybe(f, 'naming_template', () => (r.chance(0.5) ? null : r.text()));
    return r.unknownMembers(0, f);
  });
  const cloud: Doc = { api_base_url: r.text(), upload_endpoint: r.text() };
  r.maybe(cloud, 'dicomweb_base', () => (r.chance(0.5) ? null : r.text()));
  const optionalSection = (members: Record<string, () => Json>): Json => {
    if (r.chance(0.2)) return null;
    const section: Doc = {};
    for (const [member, make] of Object.entries(members)) r.maybe(section, member, () => (r.chance(0.2) ? null : make()), 0.5);
    return r.unknownMembers(0, section);
  };
  const doc: Doc = {
    inputs: r.unknownMembers(0, inputs),
    outputs: r.unknownMembers(0, outputs),
    cloud: r.unknownMembers(0, cloud),
    auth: r.unknownMembers(0, { keycloak_url: r.text(), realm: r.text(), client_id: r.text() }),
    behavior: r.unknownMembers(0, { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 }),
  };
  r.maybe(doc, 'sync', () =>
    optionalSection({ enabled: () => r.chance(0.5), auto_deliver: () => r.chance(0.5), backfill_limit: () => 100, poll_interval_secs: () => 300 }),
  0.5);
  r.maybe(doc, 'delivery', () => optionalSection({ retry_window_secs: () => 86400, max_real_failures: () => 5 }), 0.5);
  return r.unknownMembers(0, doc);
}

/**
 * One edit: what the model does to the working copy, and the same change written
 * plainly on the expected document, as the configuration rules state it.
 */
interface Edit {
  name: string;
  apply: (draft: ServiceConfig) => void;
  expect: (doc: Doc) => void;
}

const at = (doc: Doc, ...path: (string | number)[]): Doc => {
  let node: Json = doc;
  for (const step of path) node = (node as Record<string | number, Json>)[step]!;
  return node as Doc;
};
const list = (doc: Doc, section: string, member: string) => at(doc, section)[member] as unknown as Doc[];

function randomEdit(r: Rng, doc: Doc): Edit {
  const folders = list(doc, 'inputs', 'watch_folders').length;
  const destinations = list(doc, 'outputs', 'dicom_scu').length;
  const scp = at(doc, 'inputs').dicom_scp;
  const folder = at(doc, 'outputs').folder;
  const choices: (() => Edit)[] = [
    () => ({
      name: 'add watch folder',
      apply: addWatchFolder,
      expect: (d) => list(d, 'inputs', 'watch_folders').push({ path: '', enabled: true, recursive: false, delete_after_upload: false }),
    }),
    () => ({
      name: 'add destination',
      apply: addScuDestination,
      expect: (d) =>
        list(d, 'outputs', 'dicom_scu').push({ name: '', ae_title: '', host: '', port: 104, calling_aet: null, enabled: true }),
    }),
    () => {
      const mode = r.pick(['both', 'tps_only', 'folder_only'] as const);
      return { name: `mode ${mode}`, apply: (c) => setOutputMode(c, mode), expect: (d) => (at(d, 'outputs').mode = mode) };
    },
    () => ({
      name: 'enable SCP',
      apply: enableScp,
      expect: (d) => {
        const inputs = at(d, 'inputs');
        inputs.dicom_scp ??= { enabled: true, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0', allowlist: [], ip_allowlist: [] };
      },
    }),
    () => ({
      name: 'enable folder output',
      apply: enableFolderOutput,
      expect: (d) => {
        const outputs = at(d, 'outputs');
        outputs.folder ??= { path: '', enabled: true, naming_template: null };
      },
    }),
    () => {
      const member = r.pick(['api_base_url', 'upload_endpoint', 'dicomweb_base'] as const);
      const text = r.text();
      const stored = member === 'dicomweb_base' && text.trim() === '' ? null : text;
      return { name: `cloud ${member}=${JSON.stringify(text)}`, apply: (c) => setCloud(c, member, text), expect: (d) => (at(d, 'cloud')[member] = stored) };
    },
    () => {
      const member = r.pick(['keycloak_url', 'realm', 'client_id'] as const);
      const text = r.text();
      // As the authentication tab writes its fields: the member alone.
      return { name: `auth ${member}`, apply: (c) => void (c.auth[member] = text), expect: (d) => (at(d, 'auth')[member] = text) };
    },
    () => {
      const member = r.pick(['series_idle_timeout_seconds', 'max_files_per_chunk', 'poll_interval_secs'] as const);
      const n = r.pick([0, 5, 3601, 12.5]);
      return { name: `behavior ${member}=${n}`, apply: (c) => setBehavior(c, member, n), expect: (d) => (at(d, 'behavior')[member] = n) };
    },
    () => {
      const flag = r.chance(0.5);
      const member = r.pick(['enabled', 'auto_deliver', 'backfill_limit', 'backfill_window_days', 'poll_interval_secs'] as const);
      const value = member === 'enabled' || member === 'auto_deliver' ? flag : r.pick([0, 1, 4000]);
      return {
        name: `sync ${member}=${value}`,
        apply: (c) => (typeof value === 'boolean' ? setSync(c, member as 'enabled', value) : setSync(c, member as 'backfill_limit', value)),
        expect: (d) => {
          if (d.sync === undefined || d.sync === null) d.sync = {};
          (d.sync as Doc)[member] = value;
        },
      };
    },
    () => {
      const member = r.pick(['retry_window_secs', 'rediscovery_interval_secs', 'backoff_initial_secs', 'backoff_max_secs', 'max_real_failures'] as const);
      const n = r.pick([59, 86401, 0]);
      return {
        name: `delivery ${member}=${n}`,
        apply: (c) => setDelivery(c, member, n),
        expect: (d) => {
          if (d.delivery === undefined || d.delivery === null) d.delivery = {};
          (d.delivery as Doc)[member] = n;
        },
      };
    },
  ];
  if (folders > 0) {
    const i = r.int(folders);
    choices.push(
      () => ({ name: `remove watch folder ${i}`, apply: (c) => removeWatchFolder(c, i), expect: (d) => void list(d, 'inputs', 'watch_folders').splice(i, 1) }),
      () => {
        const text = r.text();
        return { name: `folder ${i} path`, apply: (c) => setWatchFolder(c, i, 'path', text), expect: (d) => (list(d, 'inputs', 'watch_folders')[i]!.path = text) };
      },
      () => {
        const member = r.pick(['enabled', 'recursive', 'delete_after_upload'] as const);
        const on = r.chance(0.5);
        return { name: `folder ${i} ${member}`, apply: (c) => setWatchFolder(c, i, member, on), expect: (d) => (list(d, 'inputs', 'watch_folders')[i]![member] = on) };
      },
    );
  }
  if (destinations > 0) {
    const i = r.int(destinations);
    choices.push(
      () => ({ name: `remove destination ${i}`, apply: (c) => removeScuDestination(c, i), expect: (d) => void list(d, 'outputs', 'dicom_scu').splice(i, 1) }),
      () => {
        const member = r.pick(['name', 'ae_title', 'host', 'calling_aet'] as const);
        const text = r.text();
        const stored = member === 'calling_aet' && text === '' ? null : text;
        return {
          name: `destination ${i} ${member}=${JSON.stringify(text)}`,
          apply: (c) => setScuDestination(c, i, member, text),
          expect: (d) => (list(d, 'outputs', 'dicom_scu')[i]![member] = stored),
        };
      },
      () => ({ name: `destination ${i} port`, apply: (c) => setScuDestination(c, i, 'port', 70000), expect: (d) => (list(d, 'outputs', 'dicom_scu')[i]!.port = 70000) }),
      () => ({ name: `destination ${i} off`, apply: (c) => setScuDestination(c, i, 'enabled', false), expect: (d) => (list(d, 'outputs', 'dicom_scu')[i]!.enabled = false) }),
    );
  }
  if (scp) {
    choices.push(
      () => {
        const text = r.text();
        return { name: 'SCP AE title', apply: (c) => setScp(c, 'ae_title', text), expect: (d) => (at(d, 'inputs', 'dicom_scp').ae_title = text) };
      },
      () => ({ name: 'SCP port', apply: (c) => setScp(c, 'port', 0), expect: (d) => (at(d, 'inputs', 'dicom_scp').port = 0) }),
      () => ({ name: 'SCP off', apply: (c) => setScp(c, 'enabled', false), expect: (d) => (at(d, 'inputs', 'dicom_scp').enabled = false) }),
      () => {
        const member = r.pick(['allowlist', 'ip_allowlist'] as const);
        const entries: string[] = Array.from({ length: r.int(4) }, () => r.pick(['CT', 'MR_2', '10.0.0.1', 'CT']));
        // Typed with stray blanks, empty parts and a comma at the end; the list keeps order and duplicates.
        const text = entries.map((e) => r.pick(['', ' ', '  '] as const) + e + r.pick(['', ' '] as const)).join(r.pick([',', ', ', ' ,, '] as const)) + r.pick(['', ',', ', '] as const);
        return { name: `SCP ${member}=${JSON.stringify(text)}`, apply: (c) => setScpAllowList(c, member, text), expect: (d) => (at(d, 'inputs', 'dicom_scp')[member] = entries) };
      },
    );
  }
  if (folder) {
    choices.push(
      () => {
        const member = r.pick(['path', 'naming_template'] as const);
        const text = r.text();
        const stored = member === 'naming_template' && text === '' ? null : text;
        return {
          name: `output folder ${member}=${JSON.stringify(text)}`,
          apply: (c) => setFolderOutput(c, member, text),
          expect: (d) => (at(d, 'outputs', 'folder')[member] = stored),
        };
      },
      () => ({ name: 'output folder off', apply: (c) => setFolderOutput(c, 'enabled', false), expect: (d) => (at(d, 'outputs', 'folder').enabled = false) }),
    );
  }
  return r.pick(choices)();
}

describe('the document the page would post', () => {
  it('keeps every unknown member and absent section, and differs from the input only where an edit touched it', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const r = random(seed);
      const input = randomDocument(r);
      const pristine = structuredClone(input);
      const read = readServiceConfig(input);
      expect(read.problem, `seed ${seed}`).toBeNull();

      const expected = structuredClone(input);
      let working = read.config!;
      const names: string[] = [];
      for (let n = r.int(12); n > 0; n--) {
        const edit = randomEdit(r, expected);
        names.push(edit.name);
        // As the page does it: a fresh copy, one change.
        const next = copyConfig(working);
        edit.apply(next);
        working = next;
        edit.expect(expected);
      }
      const posted: unknown = JSON.parse(JSON.stringify(working));
      expect(posted, `seed ${seed}: ${names.join('; ')}`).toStrictEqual(expected);
      // The document that was read is never changed by the edits.
      expect(input, `seed ${seed}`).toStrictEqual(pristine);
    }
  });

  it('creates an absent optional section only when one of its fields is changed, with that member alone', () => {
    const doc = copyConfig(smallestDocument());
    setSync(doc, 'enabled', true);
    setDelivery(doc, 'retry_window_secs', 86401);
    expect(doc.sync).toStrictEqual({ enabled: true });
    expect(doc.delivery).toStrictEqual({ retry_window_secs: 86401 });
    // The other members go on showing their defaults.
    expect(shownSync(doc)).toMatchObject({ backfill_limit: 100, backfill_window_days: 30, poll_interval_secs: 300 });
    expect(shownDelivery(doc)).toMatchObject({ rediscovery_interval_secs: 3600, max_real_failures: 5 });
  });
});
