import { useEffect, useState } from 'react';
import { ApiRequest, errorMessage } from './apiRequest';
import {
  AUTH_STATUS_PATH,
  DEVICE_STATUS_PATH,
  HEALTH_PATH,
  SUMMARY_PATH,
  discoveredPath,
  logTailPath,
  seriesDetailPath,
  seriesListPath,
} from './endpoints';
import { startPolling } from './polling';
import { isObject, sameReply } from './read';
import { usePollingSource, type PollingState } from './usePollingSource';
import { useQuietState } from './useQuietState';

/** The timer of an inactive device status source: in practice it never fires. */
export const IDLE_INTERVAL_MS = 999_999_999;

export interface HealthState {
  data: unknown;
  /** True exactly when the last health request succeeded. */
  connected: boolean;
}

/**
 * Whether two health replies say the same to the page. The agent's uptime
 * grows with every reply and nothing shows it, so it alone does not count:
 * otherwise every poll would draw the whole header again.
 */
export function sameHealth(a: unknown, b: unknown): boolean {
  return sameReply(withoutUptime(a), withoutUptime(b));
}

function withoutUptime(reply: unknown): unknown {
  if (!isObject(reply) || !Object.hasOwn(reply, 'uptime_secs')) return reply;
  const rest = { ...reply };
  delete rest.uptime_secs;
  return rest;
}

export function useHealth(intervalMs = 5000): HealthState {
  const [state, updateState] = useQuietState<HealthState>({ data: null, connected: false });
  useEffect(
    () =>
      startPolling(
        () => ApiRequest(HEALTH_PATH),
        intervalMs,
        // An unchanged answer keeps the state (and its first reply), so the header does not render again.
        (result) =>
          updateState((prev) => {
            if (result.ok) return prev.connected && sameHealth(prev.data, result.value) ? prev : { data: result.value, connected: true };
            return prev.connected || prev.data !== null ? { data: null, connected: false } : prev;
          }),
      ),
    [intervalMs, updateState], // updateState never changes
  );
  return state;
}

export function useSummary(intervalMs = 5000): PollingState<unknown> {
  return usePollingSource(() => ApiRequest(SUMMARY_PATH), intervalMs);
}

export function useSeriesList(
  state: string | null = null,
  limit = 50,
  offset = 0,
  intervalMs = 5000,
): PollingState<unknown> {
  return usePollingSource(
    () => ApiRequest(seriesListPath(state, limit, offset)),
    intervalMs,
    [state, limit, offset],
  );
}

export function useDiscovered(limit = 100, intervalMs = 8000): PollingState<unknown> {
  return usePollingSource(() => ApiRequest(discoveredPath(limit)), intervalMs, [limit]);
}

export function useAuthStatus(intervalMs = 10000): PollingState<unknown> {
  return usePollingSource(() => ApiRequest(AUTH_STATUS_PATH), intervalMs);
}

/** A device status reply and the sign-in it was requested for. */
export interface FlowStatusReply {
  flow: number;
  reply: unknown;
}

/**
 * The device status source of one sign-in. It polls only while `active`, and
 * otherwise sends one request per (de)activation. Each reply carries the
 * `flow` that was current when its request went out: the agent keeps
 * answering "AUTHORIZED" for an earlier sign-in until it has taken the next
 * start, so only a reply requested for a flow may end it.
 */
export function useFlowDeviceStatus(flow: number, active: boolean, intervalMs = 5000): PollingState<FlowStatusReply> {
  return usePollingSource(
    async () => {
      const requestedFor = flow;
      return { flow: requestedFor, reply: await ApiRequest(DEVICE_STATUS_PATH) };
    },
    active ? intervalMs : IDLE_INTERVAL_MS,
    [active],
  );
}

export function useLogTail(lines = 50, intervalMs = 5000): PollingState<unknown> {
  return usePollingSource(() => ApiRequest(logTailPath(lines)), intervalMs, [lines]);
}

export interface SeriesDetailState {
  data: unknown;
  error: string | null;
  loading: boolean;
  /** The series `data` belongs to: while another one loads, it still shows the previous one. */
  dataUid: string | null;
}

/** Reads one series once per change of `seriesUid`; no timer. */
export function useSeriesDetail(seriesUid: string | null): SeriesDetailState {
  const [state, setState] = useState<SeriesDetailState>({
    data: null,
    error: null,
    loading: Boolean(seriesUid),
    dataUid: null,
  });
  const [shownUid, setShownUid] = useState(seriesUid);

  // Adjust during render rather than in the effect, so the first frame after
  // a new selection already reports loading (or no data when deselected).
  if (shownUid !== seriesUid) {
    setShownUid(seriesUid);
    setState((prev) => (seriesUid ? { ...prev, loading: true } : { ...prev, data: null, dataUid: null }));
  }

  useEffect(() => {
    if (!seriesUid) return;
    let superseded = false;
    ApiRequest(seriesDetailPath(seriesUid)).then(
      (reply) => {
        if (!superseded) setState({ data: reply, error: null, loading: false, dataUid: seriesUid });
      },
      (error: unknown) => {
        if (!superseded) setState((prev) => ({ ...prev, error: errorMessage(error), loading: false }));
      },
    );
    return () => {
      superseded = true;
    };
  }, [seriesUid]);

  return state;
}
