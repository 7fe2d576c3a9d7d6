import { describe, expect, it } from 'vitest';
import { shownDelivery, shownSync } from './configDefaults';
import { smallestDocument } from './formHarness';

describe('shown values', () => {
  it('shows absent or null sync and delivery members as their defaults', () => {
    const doc = { ...smallestDocument(), sync: { enabled: null, backfill_limit: 7 }, delivery: null };
    expect(shownSync(doc)).toStrictEqual({ enabled: false, auto_deliver: false, backfill_limit: 7, backfill_window_days: 30, poll_interval_secs: 300 });
    expect(shownDelivery(doc)).toStrictEqual({
      retry_window_secs: 86400,
      rediscovery_interval_secs: 3600,
      backoff_initial_secs: 30,
      backoff_max_secs: 1800,
      max_real_failures: 5,
    });
  });
});
