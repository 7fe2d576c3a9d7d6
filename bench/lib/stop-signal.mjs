// Ctrl-C (or SIGTERM) ends a long benchmark run early. The window, the agent and the X server
// get Ctrl-C first (they share the terminal's process group); the run then stops what it was
// waiting for, tidies up and still reports the samples taken so far. What was under way when
// the signal came is dropped, not a failure.
import { sleep } from '../../e2e/window/lib/harness.mjs';

export function catchStopSignal() {
  let requested = false;
  const signalled = new Promise((resolve) => {
    for (const signal of ['SIGINT', 'SIGTERM']) {
      process.once(signal, () => {
        requested = true;
        resolve();
      });
    }
  });
  const unlessStopped = (promise) => {
    promise.catch(() => {}); // given up on a stop; its own failure otherwise reaches the race
    return Promise.race([promise, signalled]);
  };
  return {
    get requested() { return requested; },
    unlessStopped,
    pause: (ms) => unlessStopped(sleep(ms)),
  };
}
