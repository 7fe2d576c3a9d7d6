// Reading the agent's status summary for the tiles and the ring chart.
import { readBoolean, readNumber, readObject } from '../client/read';
import type { SeriesState } from './seriesState';

export interface Summary {
  /** The reply's `total`; null when it is not a number. */
  total: number | null;
  /** `by_state` in the reply's order; entries whose count is not a number are left out. */
  byState: ReadonlyArray<readonly [SeriesState, number]>;
  errors24h: number | null;
  isPaused: boolean;
}

export function readSummary(reply: unknown): Summary {
  const summary = readObject(reply);
  const byState: [string, number][] = [];
  for (const [state, count] of Object.entries(readObject(summary.by_state))) {
    const n = readNumber(count);
    if (n !== null) byState.push([state, n]);
  }
  return {
    total: readNumber(summary.total),
    byState,
    errors24h: readNumber(summary.errors_24h),
    isPaused: readBoolean(summary.is_paused),
  };
}

const PROCESSING_STATES = ['UPLOADING', 'UPLOADED', 'PROCESSING', 'READY_TO_DELIVER', 'DELIVERING'];
const FAILED_STATES = ['UPLOAD_FAILED', 'PROCESSING_FAILED', 'DELIVERY_FAILED'];

export interface TileCounts {
  discovered: number;
  processing: number;
  completed: number;
  failed: number;
}

/**
 * The per-state tiles. Unconfirmed deliveries, series waiting for sign-in and
 * states this page does not know count in no tile: only the total holds them.
 */
export function tileCounts(byState: Summary['byState']): TileCounts {
  const counts = new Map(byState);
  const sum = (states: readonly string[]) => states.reduce((n, s) => n + (counts.get(s) ?? 0), 0);
  return {
    discovered: sum(['DISCOVERED']),
    processing: sum(PROCESSING_STATES),
    completed: sum(['DELIVERED']),
    failed: sum(FAILED_STATES),
  };
}

export const RING_RADIUS = 60;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export interface RingSegment {
  state: SeriesState;
  count: number;
  /** Length of the arc along the ring. */
  length: number;
  /** Where the arc starts: the lengths of the arcs before it. */
  start: number;
}

export interface Ring {
  segments: RingSegment[];
  /** The sum of the drawn counts: the number in the middle of the ring. */
  sum: number;
}

/** The arcs in the reply's order, or null when the chart takes no space at all. */
export function ringOf(summary: Summary): Ring | null {
  if (summary.total === 0) return null;
  const drawn = summary.byState.filter(([, count]) => count > 0);
  const sum = drawn.reduce((n, [, count]) => n + count, 0);
  if (drawn.length === 0 || !Number.isFinite(sum)) return null;
  let start = 0;
  const segments = drawn.map(([state, count]) => {
    const length = (RING_CIRCUMFERENCE * count) / sum;
    const segment = { state, count, length, start };
    start += length;
    return segment;
  });
  return { segments, sum };
}
