import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAgent } from '../test/fakeAgent';
import { advance } from '../test/timers';
import { useDeviceSignIn, type DeviceSignIn } from './useDeviceSignIn';

// Every state setter made through React's useState is watched: a call while the probe below is
// drawing is a state change made during render.
const drawing = { now: false, setsWhileDrawing: 0 };
vi.mock('react', async (importOriginal) => {
  const react = await importOriginal<typeof import('react')>();
  const useState = ((initial: unknown) => {
    const [value, set] = react.useState(initial);
    const watched = react.useCallback(
      (next: unknown) => {
        if (drawing.now) drawing.setsWhileDrawing += 1;
        set(next);
      },
      [set],
    );
    return [value, watched];
  }) as typeof react.useState;
  return { ...react, default: { ...react, useState }, useState };
});

let signIn: DeviceSignIn;
// The probe marks its own drawing and hands the hook out to the test, which is what components must not do.
/* eslint-disable react-hooks/globals, react-hooks/immutability */
function Probe() {
  drawing.now = true;
  signIn = useDeviceSignIn({
    authStatusIntervalMs: 10_000,
    deviceStatusIntervalMs: 5000,
    stopWaitingWhenSignedIn: true,
    openBrowserOnStart: false,
    refreshAccountAtOnce: true,
  });
  drawing.now = false;
  return null;
}
/* eslint-enable react-hooks/globals, react-hooks/immutability */

beforeEach(() => {
  vi.useFakeTimers();
  drawing.setsWhileDrawing = 0;
});
afterEach(() => vi.useRealTimers());

describe('the end of a device sign-in', () => {
  it('is taken after drawing: the flow ends and the account is read again once', async () => {
    const agent = installFakeAgent();
    let device = 'PENDING';
    agent.on('GET', '/auth/device/status', () => ({ status: device }));
    agent.on('POST', '/auth/device/start', {
      user_code: 'WDJB-MJHT',
      verification_uri: 'https://idp.example/device',
      verification_uri_complete: 'https://idp.example/device?user_code=WDJB-MJHT',
    });
    render(<Probe />);
    await advance(2000);
    await act(() => signIn.signIn());
    expect(signIn.flow).not.toBeNull();
    const reads = agent.requestsTo('/auth/status').length;

    device = 'AUTHORIZED';
    await advance(5000);
    expect(signIn.flow).toBeNull();
    expect(signIn.waiting).toBe(false);
    expect(agent.requestsTo('/auth/status').length - reads).toBe(1);
    expect(drawing.setsWhileDrawing).toBe(0);
  });
});
