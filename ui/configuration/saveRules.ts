// What Save checks before anything is sent, and the limits of the fields.
// The same range decides a field's invalid mark and the refusal of the save, so
// a value the operator sees marked is never sent.

import type { TranslationKey } from '../locales/i18n';
import { effectiveMode, shownDelivery, shownFolderOutput, shownScp, shownScuDestination, shownSync } from './configDefaults';
import type { BehaviorNumber, DeliveryNumber, ServiceConfig, SyncNumber } from './serviceConfig';

export interface NumberRange {
  min: number;
  max: number;
}

export const PORT_RANGE: NumberRange = { min: 1, max: 65535 };

/** The DICOM limit of an application entity title, in characters: its fields take no more. */
export const AE_TITLE_MAX = 16;

export function outOfRange(value: number, range: NumberRange): boolean {
  return value < range.min || value > range.max;
}

interface NumberField<M extends string> extends NumberRange {
  id: string;
  member: M;
  label: TranslationKey;
}

export const BEHAVIOR_FIELDS: readonly NumberField<BehaviorNumber>[] = [
  { id: 'behavior-idle-timeout', member: 'series_idle_timeout_seconds', label: 'config.seriesIdleTimeoutLabel', min: 5, max: 3600 },
  { id: 'behavior-max-files', member: 'max_files_per_chunk', label: 'config.maxFilesLabel', min: 1, max: 10000 },
  { id: 'behavior-poll-interval', member: 'poll_interval_secs', label: 'config.pollIntervalLabel', min: 5, max: 600 },
];

export const SYNC_FIELDS: readonly NumberField<SyncNumber>[] = [
  { id: 'sync-backfill-limit', member: 'backfill_limit', label: 'config.syncBackfillLimitLabel', min: 1, max: 1000 },
  { id: 'sync-window-days', member: 'backfill_window_days', label: 'config.syncWindowDaysLabel', min: 1, max: 3650 },
  { id: 'sync-poll-interval', member: 'poll_interval_secs', label: 'config.syncPollIntervalLabel', min: 30, max: 3600 },
];

export const DELIVERY_FIELDS: readonly NumberField<DeliveryNumber>[] = [
  { id: 'delivery-retry-window', member: 'retry_window_secs', label: 'config.deliveryRetryWindowLabel', min: 60, max: 2592000 },
  { id: 'delivery-rediscovery-interval', member: 'rediscovery_interval_secs', label: 'config.deliveryRediscoveryIntervalLabel', min: 60, max: 86400 },
  { id: 'delivery-backoff-initial', member: 'backoff_initial_secs', label: 'config.deliveryBackoffInitialLabel', min: 5, max: 3600 },
  { id: 'delivery-backoff-max', member: 'backoff_max_secs', label: 'config.deliveryBackoffMaxLabel', min: 30, max: 86400 },
  { id: 'delivery-max-real-failures', member: 'max_real_failures', label: 'config.deliveryMaxRealFailuresLabel', min: 1, max: 100 },
];

/** Why Save was refused; the page turns it into the red notification's text. */
export type SaveRefusal =
  | { rule: 'emptyPath'; n: number }
  | { rule: 'outputPath' }
  | { rule: 'scuHost'; n: number }
  | { rule: 'scuAet'; n: number }
  | { rule: 'scpPort' }
  | { rule: 'scuPort'; n: number }
  | { rule: 'range'; label: TranslationKey; min: number; max: number };

const blank = (text: string) => text.trim() === '';

/**
 * The first rule the working copy breaks, or null when it may be sent. Entries
 * are numbered from 1; every watch folder and destination counts, enabled or not.
 */
export function saveRefusal(config: ServiceConfig): SaveRefusal | null {
  const folders = config.inputs.watch_folders;
  for (const [i, folder] of folders.entries()) {
    if (blank(folder.path)) return { rule: 'emptyPath', n: i + 1 };
  }

  const mode = effectiveMode(config);
  const folder = config.outputs.folder;
  if ((mode === 'both' || mode === 'folder_only') && folder && shownFolderOutput(folder).enabled && blank(folder.path)) {
    return { rule: 'outputPath' };
  }

  const destinations = config.outputs.dicom_scu;
  for (const [i, destination] of destinations.entries()) {
    if (blank(destination.host)) return { rule: 'scuHost', n: i + 1 };
    if (blank(destination.ae_title)) return { rule: 'scuAet', n: i + 1 };
  }

  // Values their fields mark invalid, in the order of the tabs. A switched-off
  // SCP shows its port disabled and unmarked, so it does not hold the save up.
  const scp = config.inputs.dicom_scp;
  if (scp) {
    const shown = shownScp(scp);
    if (shown.enabled && outOfRange(shown.port, PORT_RANGE)) return { rule: 'scpPort' };
  }
  for (const [i, destination] of destinations.entries()) {
    if (outOfRange(shownScuDestination(destination).port, PORT_RANGE)) return { rule: 'scuPort', n: i + 1 };
  }
  const behavior = config.behavior;
  const sync = shownSync(config);
  const delivery = shownDelivery(config);
  const numbers: [NumberField<string>, number][] = [
    ...BEHAVIOR_FIELDS.map((f): [NumberField<string>, number] => [f, behavior[f.member]]),
    ...SYNC_FIELDS.map((f): [NumberField<string>, number] => [f, sync[f.member]]),
    ...DELIVERY_FIELDS.map((f): [NumberField<string>, number] => [f, delivery[f.member]]),
  ];
  for (const [field, value] of numbers) {
    if (outOfRange(value, field)) return { rule: 'range', label: field.label, min: field.min, max: field.max };
  }
  return null;
}
