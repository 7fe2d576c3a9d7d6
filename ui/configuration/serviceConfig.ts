// The agent's configuration document as the dashboard types it. Reading a reply, the
// defaults, the edits and the delivery plan each have a module of their own beside this one.

/** Sections, blocks and entries may hold members the dashboard does not know; they are kept. */
export interface Passthrough {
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

export type SyncFlag = 'enabled' | 'auto_deliver';
export type SyncNumber = 'backfill_limit' | 'backfill_window_days' | 'poll_interval_secs';
export type DeliveryNumber =
  | 'retry_window_secs'
  | 'rediscovery_interval_secs'
  | 'backoff_initial_secs'
  | 'backoff_max_secs'
  | 'max_real_failures';
export type BehaviorNumber = 'series_idle_timeout_seconds' | 'max_files_per_chunk' | 'poll_interval_secs';

/** A full, independent copy (through JSON text, as it is sent). */
export function copyConfig<T>(document: T): T {
  return JSON.parse(JSON.stringify(document)) as T;
}
