import { act, render } from '@testing-library/react';
import { StrictMode, useState, type ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { IdPool, useFallbackId, useId } from './reusableIds';

describe('id pool', () => {
  it('hands out the smallest free number, and never one still held', () => {
    const pool = new IdPool();
    expect([pool.take(), pool.take(), pool.take(), pool.take()]).toEqual([0, 1, 2, 3]);
    pool.release(2);
    pool.release(0);
    expect(pool.take()).toBe(0);
    // Released, then held again (strict mode's second effect): not handed out.
    pool.release(1);
    pool.hold(1);
    expect([pool.take(), pool.take()]).toEqual([2, 4]);
  });
});

function Named({ prefix, given }: { prefix?: string; given?: string }) {
  const id = useId(prefix);
  const fallback = useFallbackId(given);
  return <span data-testid="named" data-fallback={fallback} id={id} />;
}

/** One component per key: a key that goes unmounts its component, a new key mounts one. */
function List({ keys, prefix, wrap }: { keys: number[]; prefix: string; wrap: (node: ReactNode) => ReactNode }) {
  return wrap(keys.map((key) => <Named key={key} prefix={prefix} />));
}

const ids = (container: HTMLElement) => [...container.querySelectorAll('[data-testid="named"]')].map((e) => e.id);

describe('useId', () => {
  it('unique while mounted, stable, and the same values again when a page is visited again', () => {
    const { container, rerender } = render(<List keys={[1, 2, 3]} prefix="plain" wrap={(node) => <>{node}</>} />);
    const first = ids(container);
    expect(first).toEqual(['plain--0', 'plain--1', 'plain--2']);
    rerender(<List keys={[1, 2, 3]} prefix="plain" wrap={(node) => <>{node}</>} />);
    expect(ids(container)).toEqual(first);

    // One leaves as another comes: the newcomer is drawn before the leaver's markup goes, so
    // it takes a fourth value; the leaver's value is free again afterwards.
    rerender(<List keys={[1, 3, 4]} prefix="plain" wrap={(node) => <>{node}</>} />);
    expect(ids(container)).toEqual(['plain--0', 'plain--2', 'plain--3']);

    // All leave, and as many come back: the smallest values, the ones the first visit had.
    rerender(<List keys={[]} prefix="plain" wrap={(node) => <>{node}</>} />);
    rerender(<List keys={[5, 6, 7]} prefix="plain" wrap={(node) => <>{node}</>} />);
    expect(ids(container)).toEqual(first);
  });

  it('stays unique under strict mode, whose effects are cleaned up and set up once more', () => {
    const strict = (node: ReactNode) => <StrictMode>{node}</StrictMode>;
    const { container, rerender } = render(<List keys={[1, 2, 3]} prefix="strict" wrap={strict} />);
    const first = ids(container);
    for (const keys of [[1, 2, 3], [1, 3, 4], [1, 3, 4, 5, 6], [7, 8]]) {
      rerender(<List keys={keys} prefix="strict" wrap={strict} />);
      const now = ids(container);
      expect(new Set(now).size).toBe(keys.length);
      if (keys[0] === 1) expect(now[0]).toBe(first[0]);
    }
  });

  it('keeps an id unique when one component mounts as another unmounts in the same update', () => {
    function Swap() {
      const [which, setWhich] = useState(0);
      return (
        <>
          <button type="button" onClick={() => setWhich((w) => w + 1)}>swap</button>
          <Named key={`a${which}`} prefix="swap" />
          <Named key="b" prefix="swap" />
        </>
      );
    }
    const { container, getByRole } = render(<Swap />);
    const seen = new Set(ids(container));
    for (let i = 0; i < 5; i++) {
      act(() => getByRole('button').click());
      const now = ids(container);
      expect(new Set(now).size).toBe(2);
      now.forEach((id) => seen.add(id));
    }
    // The one that stays keeps its value; the replaced one alternates between two.
    expect(seen.size).toBeLessThanOrEqual(3);
  });

  it('gives a component its own id where one is passed in, a pooled one otherwise', () => {
    const { getAllByTestId } = render(
      <>
        <Named given="from-outside" />
        <Named />
      </>,
    );
    const [given, fallback] = getAllByTestId('named');
    expect(given?.dataset.fallback).toBe('from-outside');
    expect(fallback?.dataset.fallback).toMatch(/^id--\d+$/);
  });
});
