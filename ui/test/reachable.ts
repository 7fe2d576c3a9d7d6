import { setImmediate as nextTurn } from 'node:timers/promises';
import v8 from 'node:v8';
import vm from 'node:vm';

// A full collection on demand, for tests that show what a long-lived page lets go of.
v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc') as () => void;

/**
 * How many of `refs` still point at a live object after a full collection.
 * Waits a real turn first: the engine keeps a WeakRef's target alive until
 * the job that made the ref has ended.
 */
export async function stillReachable(refs: readonly WeakRef<object>[]): Promise<number> {
  await nextTurn();
  collectGarbage();
  return refs.filter((ref) => ref.deref() !== undefined).length;
}
