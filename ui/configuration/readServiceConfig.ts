// Reading the agent's reply as a configuration document: every member the forms
// use is checked before anything is shown, so a document is never edited (and
// sent back) half understood.

import type { TFunction } from 'i18next';
import { isObject } from '../client/read';
import type { ServiceConfig } from './serviceConfig';

/**
 * What is wrong with the document: a message key, the member it names
 * (`outputs.dicom_scu[1].port`) and, for a member of the wrong type, the JSON
 * type expected (`number | null`). Member and type names are the document's
 * own, the same in every language.
 */
export type DocumentProblem =
  | { key: 'config.notAnObject' }
  | { key: 'config.memberMissing'; member: string }
  | { key: 'config.memberWrongType'; member: string; expected: string };

type Check = (value: unknown, at: string) => DocumentProblem | null;

const kinds = {
  string: (v: unknown) => typeof v === 'string',
  boolean: (v: unknown) => typeof v === 'boolean',
  number: (v: unknown) => typeof v === 'number' && Number.isFinite(v),
};
type Kind = keyof typeof kinds;
const missing = (member: string): DocumentProblem => ({ key: 'config.memberMissing', member });
const wrongType = (member: string, expected: string): DocumentProblem => ({ key: 'config.memberWrongType', member, expected });

const join = (at: string, member: string) => (at === '' ? member : `${at}.${member}`);

/**
 * The members of one object: `required` members must be there, the others may
 * be missing; `nullable` ones may also be null. Members not listed are not looked at.
 */
function members(
  rules: Record<string, { kind: Kind; required?: boolean; nullable?: boolean } | Check>,
): Check {
  return (value, at) => {
    if (!isObject(value)) return wrongType(at, 'object');
    for (const [member, rule] of Object.entries(rules)) {
      const path = join(at, member);
      const present = Object.hasOwn(value, member);
      const v = value[member];
      if (typeof rule === 'function') {
        const problem = rule(present ? v : undefined, path);
        if (problem) return problem;
        continue;
      }
      if (!present) {
        if (rule.required) return missing(path);
        continue;
      }
      if (v === null && rule.nullable) continue;
      if (!kinds[rule.kind](v)) return wrongType(path, rule.nullable ? `${rule.kind} | null` : rule.kind);
    }
    return null;
  };
}

function listOf(entry: Check): Check {
  return (value, at) => {
    if (value === undefined) return missing(at);
    if (!Array.isArray(value)) return wrongType(at, 'array');
    for (const [i, item] of value.entries()) {
      const problem = entry(item, `${at}[${i}]`);
      if (problem) return problem;
    }
    return null;
  };
}

function optionalObject(check: Check): Check {
  return (value, at) => (value === undefined || value === null ? null : check(value, at));
}

const required = (check: Check): Check => (value, at) => (value === undefined ? missing(at) : check(value, at));

const texts: Check = listOf((v, at) => (typeof v === 'string' ? null : wrongType(at, 'string')));

const checkDocument = members({
  inputs: required(
    members({
      watch_folders: listOf(
        members({
          path: { kind: 'string', required: true },
          enabled: { kind: 'boolean' },
          recursive: { kind: 'boolean' },
          delete_after_upload: { kind: 'boolean' },
        }),
      ),
      dicom_scp: optionalObject(
        members({
          enabled: { kind: 'boolean' },
          ae_title: { kind: 'string' },
          port: { kind: 'number' },
          bind_addr: { kind: 'string' },
          allowlist: texts,
          ip_allowlist: texts,
        }),
      ),
    }),
  ),
  outputs: required(
    members({
      mode: { kind: 'string', nullable: true },
      folder: optionalObject(
        members({
          path: { kind: 'string', required: true },
          enabled: { kind: 'boolean' },
          naming_template: { kind: 'string', nullable: true },
        }),
      ),
      dicom_scu: listOf(
        members({
          name: { kind: 'string' },
          ae_title: { kind: 'string', required: true },
          host: { kind: 'string', required: true },
          port: { kind: 'number' },
          calling_aet: { kind: 'string', nullable: true },
          enabled: { kind: 'boolean' },
        }),
      ),
    }),
  ),
  cloud: required(
    members({
      api_base_url: { kind: 'string', required: true },
      upload_endpoint: { kind: 'string', required: true },
      dicomweb_base: { kind: 'string', nullable: true },
    }),
  ),
  auth: required(
    members({
      keycloak_url: { kind: 'string', required: true },
      realm: { kind: 'string', required: true },
      client_id: { kind: 'string', required: true },
    }),
  ),
  behavior: required(
    members({
      series_idle_timeout_seconds: { kind: 'number', required: true },
      max_files_per_chunk: { kind: 'number', required: true },
      poll_interval_secs: { kind: 'number', required: true },
    }),
  ),
  sync: optionalObject(
    members({
      enabled: { kind: 'boolean', nullable: true },
      auto_deliver: { kind: 'boolean', nullable: true },
      backfill_limit: { kind: 'number', nullable: true },
      backfill_window_days: { kind: 'number', nullable: true },
      poll_interval_secs: { kind: 'number', nullable: true },
    }),
  ),
  delivery: optionalObject(
    members({
      retry_window_secs: { kind: 'number', nullable: true },
      rediscovery_interval_secs: { kind: 'number', nullable: true },
      backoff_initial_secs: { kind: 'number', nullable: true },
      backoff_max_secs: { kind: 'number', nullable: true },
      max_real_failures: { kind: 'number', nullable: true },
    }),
  ),
});

export type ReadResult = { config: ServiceConfig; problem: null } | { config: null; problem: DocumentProblem };

/**
 * The agent's reply as a document, or the first member that is not what the
 * forms need, named by its path (`outputs.dicom_scu[1].port`).
 * A document with a problem is never edited, so it is never sent back half understood.
 */
export function readServiceConfig(reply: unknown): ReadResult {
  if (!isObject(reply)) return { config: null, problem: { key: 'config.notAnObject' } };
  const problem = checkDocument(reply, '');
  return problem === null ? { config: reply as ServiceConfig, problem: null } : { config: null, problem };
}

/** The problem in the interface's language. */
export function problemText(t: TFunction, problem: DocumentProblem): string {
  if (problem.key === 'config.memberWrongType') return t(problem.key, { member: problem.member, expected: problem.expected });
  return problem.key === 'config.memberMissing' ? t(problem.key, { member: problem.member }) : t(problem.key);
}
