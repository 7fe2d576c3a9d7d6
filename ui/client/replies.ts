// Shapes of the agent's replies, limited to the members the dashboard reads.
// Every member is optional or nullable: a malformed reply must never crash a
// page, so readers check what they use.

export interface HealthReply {
  version?: string | null;
}

export interface SummaryReply {
  total?: number;
  /** Count per series state, in the agent's key order. */
  by_state?: Record<string, number> | null;
  errors_24h?: number;
  is_paused?: boolean;
}

export interface SeriesItem {
  series_uid?: string;
  modality?: string | null;
  description?: string | null;
  patient_name?: string | null;
  state?: string;
  instance_count?: number;
  updated_at?: string | null;
  source?: string;
}

export interface SeriesListReply {
  items?: SeriesItem[] | null;
}

export interface SeriesInstance {
  id?: string | number;
  sop_uid?: string;
  file_size?: number;
  ingested_at?: string | null;
}

export interface SeriesDelivery {
  id?: string | number;
  delivery_type?: string;
  destination?: string;
  sop_uid?: string | null;
  status?: string;
  started_at?: string | null;
}

export interface SeriesDetailReply {
  series_uid?: string;
  study_uid?: string;
  modality?: string | null;
  description?: string | null;
  patient_name?: string | null;
  study_date?: string | null;
  source?: string;
  total_bytes?: number;
  state?: string;
  error_message?: string | null;
  instances?: SeriesInstance[] | null;
  deliveries?: SeriesDelivery[] | null;
}

export interface DiscoveredItem {
  id?: string | number;
  series_uid?: string;
  patient_id?: string | null;
  patient_name?: string | null;
  accession_number?: string | null;
  study_date?: string | null;
  study_uid?: string | null;
  updated_at?: string | null;
}

export interface DiscoveredReply {
  items?: DiscoveredItem[] | null;
}

export interface AuthStatusReply {
  authenticated?: boolean;
  email?: string | null;
  hospital_id?: string | null;
  expires_at?: string | null;
}

export interface DeviceStartReply {
  user_code?: string;
  verification_uri?: string;
  verification_uri_complete?: string;
}

export interface DeviceStatusReply {
  status?: string;
}

export interface LogEntry {
  timestamp?: string;
  level?: string;
  target?: string;
  message?: string;
}

export interface LogTailReply {
  entries?: LogEntry[] | null;
}

export interface RetryFailedReply {
  retried_count?: number;
}

export interface PurgeReply {
  purged_count?: number;
}

export interface ConfigSaveReply {
  ok?: boolean;
}

/**
 * The least the data layer and the navigation rail read of the configuration
 * document. The configuration pages use their own full document type with
 * the configuration source's type parameter.
 */
export interface ConfigDocument {
  cloud?: { api_base_url?: string | null } | null;
}
