// Paths and queries of the agent's endpoints as the dashboard calls them.

export const HEALTH_PATH = '/health';
export const SUMMARY_PATH = '/status/summary';
export const AUTH_STATUS_PATH = '/auth/status';
export const DEVICE_START_PATH = '/auth/device/start';
export const DEVICE_STATUS_PATH = '/auth/device/status';
export const LOGOUT_PATH = '/auth/logout';
export const CONFIG_PATH = '/config';
export const RETRY_FAILED_PATH = '/actions/retry-failed';
export const PAUSE_PATH = '/actions/pause';
export const RESUME_PATH = '/actions/resume';
export const RESCAN_PATH = '/actions/rescan';
export const PURGE_PATH = '/actions/purge-spool';
export const DIAGNOSTICS_EXPORT_PATH = '/diagnostics/export';

/** `state` only when filtered, `limit` always, `offset` only when above 0. */
export function seriesListPath(state: string | null | undefined, limit: number, offset: number): string {
  const query = new URLSearchParams();
  if (state) query.set('state', state);
  query.set('limit', String(limit));
  if (offset > 0) query.set('offset', String(offset));
  return `/series?${query.toString()}`;
}

// Unique identifiers can hold any character; each one stays a single path segment.
export function seriesDetailPath(seriesUid: string): string {
  return `/series/${encodeURIComponent(seriesUid)}`;
}

export function retrySeriesPath(seriesUid: string): string {
  return `/actions/retry/${encodeURIComponent(seriesUid)}`;
}

export function deliverDiscoveredPath(seriesUid: string): string {
  return `/actions/deliver-discovered/${encodeURIComponent(seriesUid)}`;
}

export function discoveredPath(limit: number): string {
  return `/discovered?limit=${limit}`;
}

export function logTailPath(lines: number): string {
  return `/logs/tail?lines=${lines}`;
}

/** The archive's name carries the UTC date of `now`, not the local one. */
export function diagnosticsFileName(now: Date): string {
  return `velumo-diagnostics-${now.toISOString().slice(0, 10)}.zip`;
}
