import { describe, expect, it } from 'vitest';
import { RING_CIRCUMFERENCE, readSummary, ringOf, tileCounts } from './summary';

describe('tile counts', () => {
  it.each([
    ['empty map', {}, { discovered: 0, processing: 0, completed: 0, failed: 0 }],
    ['only unconfirmed', { DELIVERED_UNCONFIRMED: 3 }, { discovered: 0, processing: 0, completed: 0, failed: 0 }],
    [
      'every state, an unknown one and a count of the wrong type',
      {
        DISCOVERED: 1, UPLOADING: 2, UPLOADED: 3, PROCESSING: 4, READY_TO_DELIVER: 5, DELIVERING: 6, DELIVERED: 7,
        UPLOAD_FAILED: 8, PROCESSING_FAILED: 9, DELIVERY_FAILED: 10, AUTH_REQUIRED: 11, DELIVERED_UNCONFIRMED: 12,
        ARCHIVED: 13, constructor: 14, QUEUED: '15',
      },
      { discovered: 1, processing: 20, completed: 7, failed: 27 },
    ],
  ])('%s', (_name, byState, counts) => {
    expect(tileCounts(readSummary({ total: 99, by_state: byState }).byState)).toEqual(counts);
  });

  it('reads a reply of the wrong shape as no values', () => {
    expect(readSummary({ total: '3', by_state: [1, 2], errors_24h: null, is_paused: 'true' })).toEqual({
      total: null, byState: [], errors24h: null, isPaused: false,
    });
  });
});

describe('ring', () => {
  const ring = (reply: unknown) => ringOf(readSummary(reply));

  it('lays out arcs one after another in the reply order', () => {
    const result = ring({ total: 4, by_state: { DELIVERED: 1, DISCOVERED: 0, PROCESSING: 3 } })!;
    expect(result.sum).toBe(4);
    expect(result.segments.map((s) => [s.state, s.count])).toEqual([['DELIVERED', 1], ['PROCESSING', 3]]);
    expect(result.segments[0]!.length).toBeCloseTo(94.248, 3);
    expect(result.segments[0]!.start).toBe(0);
    expect(result.segments[1]!.length).toBeCloseTo(282.743, 3);
    expect(result.segments[1]!.start).toBeCloseTo(94.248, 3);
  });

  it('fills the ring with a single state, and shows the drawn sum rather than the total', () => {
    const result = ring({ total: 50, by_state: { ARCHIVED: 7 } })!;
    expect(result.sum).toBe(7);
    expect(result.segments).toEqual([{ state: 'ARCHIVED', count: 7, length: RING_CIRCUMFERENCE, start: 0 }]);
  });

  it.each([
    ['total 0 with counts', { total: 0, by_state: { DELIVERED: 2 } }],
    ['an empty map', { total: 5, by_state: {} }],
    ['only zero and negative counts', { total: 5, by_state: { DELIVERED: 0, UPLOADING: -1 } }],
    ['no map', { total: 5 }],
  ])('takes no space with %s', (_name, reply) => {
    expect(ring(reply)).toBeNull();
  });
});
