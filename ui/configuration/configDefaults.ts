// What new entries and blocks hold, and the values the forms show for members
// that are missing from the document.

import type { FolderOutput, ScpSettings, ScuDestination, ServiceConfig, WatchFolder } from './serviceConfig';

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

/** Two shown values alike member by member: a row that shows the same is not drawn again. */
export function sameShown<T extends object>(a: T, b: T): boolean {
  return (Object.keys(a) as (keyof T)[]).every((key) => a[key] === b[key]);
}
