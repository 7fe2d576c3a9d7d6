import { useCallback, useState } from 'react';
import { ApiRequest, sendToAgent } from './apiRequest';
import {
  DEVICE_START_PATH,
  DIAGNOSTICS_EXPORT_PATH,
  LOGOUT_PATH,
  PAUSE_PATH,
  PURGE_PATH,
  RESCAN_PATH,
  RESUME_PATH,
  RETRY_FAILED_PATH,
  deliverDiscoveredPath,
  diagnosticsFileName,
  retrySeriesPath,
} from './endpoints';
import { noteOperatorAction } from './operatorActions';
import { readNumber, readObject } from './read';

// Every action posts without a body; its errors reach the calling page, which
// decides what to show.
function post(path: string): Promise<unknown> {
  return ApiRequest(path, { method: 'POST' });
}

/** Wraps an operation with a busy flag that is cleared however it ends. */
function useBusy<A extends unknown[], R>(operation: (...args: A) => Promise<R>) {
  const [loading, setLoading] = useState(false);
  const run = useCallback(
    async (...args: A): Promise<R> => {
      setLoading(true);
      try {
        return await operation(...args);
      } finally {
        setLoading(false);
      }
    },
    [operation],
  );
  return [run, loading] as const;
}

async function deliverDiscovered(seriesUid: string): Promise<void> {
  await post(deliverDiscoveredPath(seriesUid));
}
export function useDeliverDiscovered() {
  const [deliver, loading] = useBusy(deliverDiscovered);
  return { deliver, loading };
}

/** Re-queues every failed series; fulfils with the agent's count, or null without one. */
async function retryFailed(): Promise<number | null> {
  const count = readNumber(readObject(await post(RETRY_FAILED_PATH)).retried_count);
  noteOperatorAction({ kind: 'retry', count });
  return count;
}
export function useRetryFailed() {
  const [retry, loading] = useBusy(retryFailed);
  return { retry, loading };
}

async function retrySeries(seriesUid: string): Promise<void> {
  await post(retrySeriesPath(seriesUid));
  noteOperatorAction({ kind: 'retry', count: 1 });
}
export function useRetrySeries() {
  const [retry, loading] = useBusy(retrySeries);
  return { retry, loading };
}

type PipelineCommand = 'pause' | 'resume';
async function pipelineCommand(command: PipelineCommand): Promise<void> {
  await post(command === 'pause' ? PAUSE_PATH : RESUME_PATH);
}
/** Pause and resume share one busy flag: one button shows either. */
export function usePauseResume() {
  const [run, loading] = useBusy(pipelineCommand);
  const pause = useCallback(() => run('pause'), [run]);
  const resume = useCallback(() => run('resume'), [run]);
  return { pause, resume, loading };
}

async function rescan(): Promise<void> {
  await post(RESCAN_PATH);
}
export function useRescan() {
  const [run, loading] = useBusy(rescan);
  return { rescan: run, loading };
}

async function purge(): Promise<number | null> {
  return readNumber(readObject(await post(PURGE_PATH)).purged_count);
}
export function usePurge() {
  const [run, loading] = useBusy(purge);
  return { purge: run, loading };
}

/** Fulfils with the agent's reply, unchecked: the page reads what it needs. */
async function startDeviceAuth(): Promise<unknown> {
  return post(DEVICE_START_PATH);
}
export function useStartDeviceAuth() {
  const [start, loading] = useBusy(startDeviceAuth);
  return { start, loading };
}

/** Logout has no busy state: the next auth status shows the result. */
export async function logout(): Promise<void> {
  await post(LOGOUT_PATH);
  noteOperatorAction({ kind: 'logout' });
}

/**
 * Downloads the diagnostics archive. It bypasses ApiRequest: the body is a
 * ZIP, and a refused export reports only its status.
 */
export async function exportDiagnostics(): Promise<void> {
  // The token header is its only header.
  const { reply } = await sendToAgent(DIAGNOSTICS_EXPORT_PATH, { method: 'POST' });
  if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
  const archive = await reply.blob();
  const url = URL.createObjectURL(archive);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = diagnosticsFileName(new Date());
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}
export function useExportDiag() {
  const [exportDiag, loading] = useBusy(exportDiagnostics);
  return { exportDiag, loading };
}
