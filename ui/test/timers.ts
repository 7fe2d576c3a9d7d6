import { act } from '@testing-library/react';
import { vi } from 'vitest';

/**
 * Moves fake time on by `ms` inside act(), running the timers that fall due
 * and settling the promises (replies) they start. `advance(0)` only settles.
 */
export async function advance(ms = 0): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}
