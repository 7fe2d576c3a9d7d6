// Ids for the design system's components that are given back when their owner
// unmounts and handed out again. The components name their parts (tooltips,
// sort headers, tabs, dialogs) with React's useId, which makes a value never
// seen before on every mount; the web view keeps memory for each new id value
// that its style sheet has matched, so a window left open for weeks grew with
// every visit to a page. With ids reused, the values ever made are bounded by
// the most that were shown at once. The build puts this module in place of the
// design system's own id hook (vite.config.ts), with the same exports.
import { useLayoutEffect, useState } from 'react';
import { useIdPrefix } from '@carbon/react/es/internal/useIdPrefix.js';

/** Numbers for one prefix: the smallest free one first, so the same few values recur. */
export class IdPool {
  private next = 0;
  private readonly free = new Set<number>();

  take(): number {
    if (this.free.size === 0) return this.next++;
    const n = Math.min(...this.free);
    this.free.delete(n);
    return n;
  }

  /** Marks `n` as in use again (strict mode runs an effect's clean-up and set-up once more). */
  hold(n: number): void {
    this.free.delete(n);
  }

  release(n: number): void {
    this.free.add(n);
  }
}

const pools = new Map<string, IdPool>();

function poolFor(name: string): IdPool {
  let pool = pools.get(name);
  if (!pool) {
    pool = new IdPool();
    pools.set(name, pool);
  }
  return pool;
}

/**
 * An id unique among the mounted components, stable for the component's life,
 * "<prefix>--<n>" (with the design system's id prefix in front when one is set).
 */
export function useId(prefix = 'id'): string {
  const contextPrefix = useIdPrefix();
  // Taken while rendering, as the id must be in the first render's markup. A
  // render that never commits keeps its number out of the pool: a gap, never a
  // duplicate.
  const [slot] = useState(() => {
    const name = `${contextPrefix ? `${contextPrefix}-` : ''}${prefix}`;
    return { name, n: poolFor(name).take() };
  });
  // A layout effect: its clean-up runs in the same commit that removes the
  // markup, so the number is free only once no element carries it.
  useLayoutEffect(() => {
    const pool = poolFor(slot.name);
    pool.hold(slot.n);
    return () => pool.release(slot.n);
  }, [slot]);
  return `${slot.name}--${slot.n}`;
}

export const useCompatibleId = useId;

export function useFallbackId(id: string | undefined): string {
  const fallback = useId();
  return id ?? fallback;
}
