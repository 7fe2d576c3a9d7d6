// Edits of the working copy. Each one changes exactly one thing in the draft it
// is given (a copy the page made for it) and writes one member at a time, so
// every member the dashboard does not know stays as it came; a change aimed at
// a block or entry that is not there changes nothing.

import { parseAllowList } from './allowList';
import { NEW_FOLDER_OUTPUT, NEW_SCP, NEW_SCU_DESTINATION, NEW_WATCH_FOLDER } from './configDefaults';
import type {
  BehaviorNumber,
  DeliveryNumber,
  OutputMode,
  Passthrough,
  ServiceConfig,
  SyncFlag,
  SyncNumber,
} from './serviceConfig';

type WatchFolderValues = { path: string; enabled: boolean; recursive: boolean; delete_after_upload: boolean };
type ScpValues = { enabled: boolean; ae_title: string; port: number; bind_addr: string };
type FolderOutputValues = { path: string; enabled: boolean; naming_template: string };
type ScuValues = { name: string; ae_title: string; host: string; port: number; calling_aet: string; enabled: boolean };
type CloudValues = { api_base_url: string; upload_endpoint: string; dicomweb_base: string };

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
