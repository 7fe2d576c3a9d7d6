// The agent's configuration document. The agent hands it out whole and takes it
// back whole, so this module reads members with the values the forms show when
// they are missing, and writes one member at a time without touching anything
// else: members the dashboard does not know travel back exactly as they came.

import { isObject } from '../client/read';

/** Sections, blocks and entries may hold members the dashboard does not know; they are kept. */
interface Passthrough {
  [member: string]: unknown;
}

export interface WatchFolder extends Passthrough {
  path: string;
  enabled?: boolean;
  recursive?: boolean;
  delete_after_upload?: boolean;
}

export interface ScpSettings extends Passthrough {
  enabled?: boolean;
  ae_title?: string;
  port?: number;
  bind_addr?: string;
  allowlist: string[];
  ip_allowlist: string[];
}

export interface FolderOutput extends Passthrough {
  path: string;
  enabled?: boolean;
  naming_template?: string | null;
}

export interface ScuDestination extends Passthrough {
  name?: string;
  ae_title: string;
  host: string;
  port?: number;
  calling_aet?: string | null;
  enabled?: boolean;
}

export type OutputMode = 'both' | 'tps_only' | 'folder_only';
export const OUTPUT_MODES: readonly OutputMode[] = ['both', 'tps_only', 'folder_only'];

export interface SyncSettings extends Passthrough {
  enabled?: boolean | null;
  auto_deliver?: boolean | null;
  backfill_limit?: number | null;
  backfill_window_days?: number | null;
  poll_interval_secs?: number | null;
}

export interface DeliverySettings extends Passthrough {
  retry_window_secs?: number | null;
  rediscovery_interval_secs?: number | null;
  backoff_initial_secs?: number | null;
  backoff_max_secs?: number | null;
  max_real_failures?: number | null;
}

export interface ServiceConfig extends Passthrough {
  inputs: Passthrough & { watch_folders: WatchFolder[]; dicom_scp?: ScpSettings | null };
  outputs: Passthrough & { mode?: string | null; folder?: FolderOutput | null; dicom_scu: ScuDestination[] };
  cloud: Passthrough & { api_base_url: string; upload_endpoint: string; dicomweb_base?: string | null };
  auth: Passthrough & { keycloak_url: string; realm: string; client_id: string };
  behavior: Passthrough & {
    series_idle_timeout_seconds: number;
    max_files_per_chunk: number;
    poll_interval_secs: number;
  };
  sync?: SyncSettings | null;
  delivery?: DeliverySettings | null;
}

// What a new entry or block holds. A form shows a missing text or number of an
// entry as the new entry's value; a missing switch reads as off everywhere (the
// rules and the summary only count an `enabled` that is true).

export const NEW_WATCH_FOLDER = { path: '', enabled: true, recursive: false, delete_after_upload: false } as const;
export const NEW_SCP = { enabled: true, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0' } as const;
export const NEW_FOLDER_OUTPUT = { path: '', enabled: true, naming_template: null } as const;
export const NEW_SCU_DESTINATION = {
  name: '',
  ae_title: '',
  host: '',
  port: 104,
  calling_aet: null,
  enabled: true,
} as const;

export const SYNC_DEFAULTS = {
  enabled: false,
  auto_deliver: false,
  backfill_limit: 100,
  backfill_window_days: 30,
  poll_interval_secs: 300,
} as const;

export const DELIVERY_DEFAULTS = {
  retry_window_secs: 86400,
  rediscovery_interval_secs: 3600,
  backoff_initial_secs: 30,
  backoff_max_secs: 1800,
  max_real_failures: 5,
} as const;

export type SyncFlag = 'enabled' | 'auto_deliver';
export type SyncNumber = 'backfill_limit' | 'backfill_window_days' | 'poll_interval_secs';
export type DeliveryNumber = keyof typeof DELIVERY_DEFAULTS;
export type BehaviorNumber = 'series_idle_timeout_seconds' | 'max_files_per_chunk' | 'poll_interval_secs';

/** A full, independent copy (through JSON text, as it is sent). */
export function copyConfig<T>(document: T): T {
  return JSON.parse(JSON.stringify(document)) as T;
}

// ---------------------------------------------------------------------------
// Reading a reply

type Check = (value: unknown, at: string) => string | null;

const kinds = {
  string: (v: unknown) => typeof v === 'string',
  boolean: (v: unknown) => typeof v === 'boolean',
  number: (v: unknown) => typeof v === 'number' && Number.isFinite(v),
};
type Kind = keyof typeof kinds;
const article: Record<Kind, string> = { string: 'a text', boolean: 'true or false', number: 'a number' };

const join = (at: string, member: string) => (at === '' ? member : `${at}.${member}`);

/**
 * The members of one object: `required` members must be there, the others may
 * be missing; `nullable` ones may also be null. Members not listed are not looked at.
 */
function members(
  rules: Record<string, { kind: Kind; required?: boolean; nullable?: boolean } | Check>,
): Check {
  return (value, at) => {
    if (!isObject(value)) return `${at} must be an object`;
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
        if (rule.required) return `${path} is missing`;
        continue;
      }
      if (v === null && rule.nullable) continue;
      if (!kinds[rule.kind](v)) return `${path} must be ${article[rule.kind]}${rule.nullable ? ' or null' : ''}`;
    }
    return null;
  };
}

function listOf(entry: Check): Check {
  return (value, at) => {
    if (value === undefined) return `${at} is missing`;
    if (!Array.isArray(value)) return `${at} must be a list`;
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

const required = (check: Check): Check => (value, at) => (value === undefined ? `${at} is missing` : check(value, at));

const texts: Check = listOf((v, at) => (typeof v === 'string' ? null : `${at} must be a text`));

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

export type ReadResult = { config: ServiceConfig; problem: null } | { config: null; problem: string };

/**
 * The agent's reply as a document, or the first member that is not what the
 * forms need, named by its path ("outputs.dicom_scu[1].port must be a number").
 * A document with a problem is never edited, so it is never sent back half understood.
 */
export function readServiceConfig(reply: unknown): ReadResult {
  if (!isObject(reply)) return { config: null, problem: 'the configuration is not a JSON object' };
  const problem = checkDocument(reply, '');
  return problem === null ? { config: reply as ServiceConfig, problem: null } : { config: null, problem };
}

// ---------------------------------------------------------------------------
// Shown values

export function effectiveMode(config: ServiceConfig): string {
  return config.outputs.mode ?? 'both';
}

export function shownWatchFolder(folder: WatchFolder) {
  return {
    path: folder.path,
    enabled: folder.enabled ?? false,
    recursive: folder.recursive ?? false,
    delete_after_upload: folder.delete_after_upload ?? false,
  };
}

export function shownScp(scp: ScpSettings) {
  return {
    enabled: scp.enabled ?? false,
    ae_title: scp.ae_title ?? NEW_SCP.ae_title,
    port: scp.port ?? NEW_SCP.port,
    bind_addr: scp.bind_addr ?? NEW_SCP.bind_addr,
    allowlist: scp.allowlist,
    ip_allowlist: scp.ip_allowlist,
  };
}

export function shownFolderOutput(folder: FolderOutput) {
  return {
    path: folder.path,
    enabled: folder.enabled ?? false,
    naming_template: folder.naming_template ?? null,
  };
}

export function shownScuDestination(destination: ScuDestination) {
  return {
    name: destination.name ?? NEW_SCU_DESTINATION.name,
    ae_title: destination.ae_title,
    host: destination.host,
    port: destination.port ?? NEW_SCU_DESTINATION.port,
    calling_aet: destination.calling_aet ?? null,
    enabled: destination.enabled ?? false,
  };
}

/** Every `sync` member, absent or null ones (and an absent section) as their defaults. */
export function shownSync(config: ServiceConfig) {
  const sync = config.sync ?? {};
  return {
    enabled: sync.enabled ?? SYNC_DEFAULTS.enabled,
    auto_deliver: sync.auto_deliver ?? SYNC_DEFAULTS.auto_deliver,
    backfill_limit: sync.backfill_limit ?? SYNC_DEFAULTS.backfill_limit,
    backfill_window_days: sync.backfill_window_days ?? SYNC_DEFAULTS.backfill_window_days,
    poll_interval_secs: sync.poll_interval_secs ?? SYNC_DEFAULTS.poll_interval_secs,
  };
}

/** Every `delivery` member, absent or null ones (and an absent section) as their defaults. */
export function shownDelivery(config: ServiceConfig) {
  const delivery = config.delivery ?? {};
  return {
    retry_window_secs: delivery.retry_window_secs ?? DELIVERY_DEFAULTS.retry_window_secs,
    rediscovery_interval_secs: delivery.rediscovery_interval_secs ?? DELIVERY_DEFAULTS.rediscovery_interval_secs,
    backoff_initial_secs: delivery.backoff_initial_secs ?? DELIVERY_DEFAULTS.backoff_initial_secs,
    backoff_max_secs: delivery.backoff_max_secs ?? DELIVERY_DEFAULTS.backoff_max_secs,
    max_real_failures: delivery.max_real_failures ?? DELIVERY_DEFAULTS.max_real_failures,
  };
}

// ---------------------------------------------------------------------------
// Allow-lists

/** The field's text: the list joined with ", ". */
export function joinAllowList(list: readonly string[]): string {
  return list.join(', ');
}

/** Split at commas, each part trimmed, empty parts dropped; order and duplicates stay. */
export function parseAllowList(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

// ---------------------------------------------------------------------------
// Edits. Each one changes exactly one thing in the draft it is given (a copy
// the page made for it); a change aimed at a block or entry that is not there
// changes nothing.

export type WatchFolderMember = 'path' | 'enabled' | 'recursive' | 'delete_after_upload';
type WatchFolderValues = { path: string; enabled: boolean; recursive: boolean; delete_after_upload: boolean };
type ScpValues = { enabled: boolean; ae_title: string; port: number; bind_addr: string };
type FolderOutputValues = { path: string; enabled: boolean; naming_template: string };
type ScuValues = { name: string; ae_title: string; host: string; port: number; calling_aet: string; enabled: boolean };
type CloudValues = { api_base_url: string; upload_endpoint: string; dicomweb_base: string };
type AuthValues = { keycloak_url: string; realm: string; client_id: string };

/** Sets one member of a section, block or entry; every other member stays as it is. */
function write(target: Passthrough, member: string, value: unknown): void {
  target[member] = value;
}

export function addWatchFolder(draft: ServiceConfig): void {
  draft.inputs.watch_folders.push({ ...NEW_WATCH_FOLDER });
}

export function removeWatchFolder(draft: ServiceConfig, index: number): void {
  if (index >= 0 && index < draft.inputs.watch_folders.length) draft.inputs.watch_folders.splice(index, 1);
}

export function setWatchFolder<K extends keyof WatchFolderValues>(
  draft: ServiceConfig,
  index: number,
  member: K,
  value: WatchFolderValues[K],
): void {
  const folder = draft.inputs.watch_folders[index];
  if (folder) folder[member] = value;
}

/** Puts a new SCP block in place of an absent (or null) one; an existing block stays as it is. */
export function enableScp(draft: ServiceConfig): void {
  if (draft.inputs.dicom_scp) return;
  draft.inputs.dicom_scp = { ...NEW_SCP, allowlist: [], ip_allowlist: [] };
}

export function setScp<K extends keyof ScpValues>(draft: ServiceConfig, member: K, value: ScpValues[K]): void {
  const scp = draft.inputs.dicom_scp;
  if (scp) write(scp, member, value);
}

/** Replaces one allow-list with the list the field's text stands for. */
export function setScpAllowList(draft: ServiceConfig, member: 'allowlist' | 'ip_allowlist', text: string): void {
  const scp = draft.inputs.dicom_scp;
  if (scp) scp[member] = parseAllowList(text);
}

export function setOutputMode(draft: ServiceConfig, mode: OutputMode): void {
  draft.outputs.mode = mode;
}

/** Puts a new output-folder block in place of an absent (or null) one. */
export function enableFolderOutput(draft: ServiceConfig): void {
  if (draft.outputs.folder) return;
  draft.outputs.folder = { ...NEW_FOLDER_OUTPUT };
}

/** An emptied naming template is stored as null. */
export function setFolderOutput<K extends keyof FolderOutputValues>(
  draft: ServiceConfig,
  member: K,
  value: FolderOutputValues[K],
): void {
  const folder = draft.outputs.folder;
  if (!folder) return;
  write(folder, member, member === 'naming_template' && value === '' ? null : value);
}

export function addScuDestination(draft: ServiceConfig): void {
  draft.outputs.dicom_scu.push({ ...NEW_SCU_DESTINATION });
}

export function removeScuDestination(draft: ServiceConfig, index: number): void {
  if (index >= 0 && index < draft.outputs.dicom_scu.length) draft.outputs.dicom_scu.splice(index, 1);
}

/** An emptied calling AE title is stored as null. */
export function setScuDestination<K extends keyof ScuValues>(
  draft: ServiceConfig,
  index: number,
  member: K,
  value: ScuValues[K],
): void {
  const destination = draft.outputs.dicom_scu[index];
  if (!destination) return;
  write(destination, member, member === 'calling_aet' && value === '' ? null : value);
}

/** A DICOMweb base that is blank after trimming is stored as null; every other text as typed. */
export function setCloud<K extends keyof CloudValues>(draft: ServiceConfig, member: K, value: CloudValues[K]): void {
  write(draft.cloud, member, member === 'dicomweb_base' && value.trim() === '' ? null : value);
}

export function setAuth<K extends keyof AuthValues>(draft: ServiceConfig, member: K, value: AuthValues[K]): void {
  draft.auth[member] = value;
}

export function setBehavior(draft: ServiceConfig, member: BehaviorNumber, value: number): void {
  draft.behavior[member] = value;
}

/** An absent (or null) `sync` becomes an object holding only this member. */
export function setSync(draft: ServiceConfig, member: SyncFlag, value: boolean): void;
export function setSync(draft: ServiceConfig, member: SyncNumber, value: number): void;
export function setSync(draft: ServiceConfig, member: SyncFlag | SyncNumber, value: boolean | number): void {
  draft.sync ??= {};
  write(draft.sync, member, value);
}

/** An absent (or null) `delivery` becomes an object holding only this member. */
export function setDelivery(draft: ServiceConfig, member: DeliveryNumber, value: number): void {
  draft.delivery ??= {};
  draft.delivery[member] = value;
}

// ---------------------------------------------------------------------------
// Where a result goes under the settings on screen

export type DeliveryWarning = 'noFolder' | 'noScu' | 'noDestination';

export interface DeliveryPlan {
  folderUsable: boolean;
  scuUsable: boolean;
  warning: DeliveryWarning | null;
}

export function deliveryPlan(config: ServiceConfig): DeliveryPlan {
  const mode = effectiveMode(config);
  const folder = config.outputs.folder;
  const folderUsable =
    (mode === 'both' || mode === 'folder_only') &&
    !!folder &&
    shownFolderOutput(folder).enabled &&
    folder.path.trim() !== '';
  const scuUsable =
    (mode === 'both' || mode === 'tps_only') &&
    config.outputs.dicom_scu.some((d) => shownScuDestination(d).enabled && d.host.trim() !== '');
  let warning: DeliveryWarning | null = null;
  if (mode === 'folder_only' && !folderUsable) warning = 'noFolder';
  else if (mode === 'tps_only' && !scuUsable) warning = 'noScu';
  else if (!folderUsable && !scuUsable) warning = 'noDestination';
  return { folderUsable, scuUsable, warning };
}
