import { describe, expect, it } from 'vitest';
import { progressOf, shortUid, stepsOf } from './progress';

describe('pipeline progress', () => {
  it.each([
    ['DISCOVERED', 0, 100 / 7, 'active', 'Discovered'],
    ['PROCESSING', 3, 400 / 7, 'active', 'Processing'],
    ['DELIVERING', 5, 600 / 7, 'active', 'Delivering'],
    ['DELIVERED', 6, 100, 'finished', 'Delivered'],
    ['DELIVERED_UNCONFIRMED', 6, 100, 'active', 'Delivered (Unconfirmed)'],
    ['UPLOAD_FAILED', null, 100, 'error', 'Upload Failed'],
    ['EXPORT_FAILED', null, 100, 'error', 'EXPORT_FAILED'],
    ['AUTH_REQUIRED', null, 0, 'active', 'Auth Required'],
    ['ARCHIVED', null, 0, 'active', 'ARCHIVED'],
  ])('%s: position %j, %d%%, %s, %s', (state, position, percent, status, label) => {
    const progress = progressOf(state);
    expect(progress).toMatchObject({ position, status, label });
    expect(progress.percent).toBeCloseTo(percent, 6);
  });

  const marks = (state: string) =>
    stepsOf(state)
      .map((s) => (s.current ? 'C' : s.done ? 'd' : '.'))
      .join('');

  it.each([
    ['PROCESSING', 'dddC...'],
    ['DELIVERED', 'ddddddC'],
    ['DELIVERED_UNCONFIRMED', 'ddddddd'],
    ['DELIVERY_FAILED', '.......'],
    ['AUTH_REQUIRED', '.......'],
  ])('steps of %s: %s', (state, expected) => {
    expect(marks(state)).toBe(expected);
  });
});

describe('shortUid', () => {
  it.each([
    ['2.25.123456789012345678901234567890', '…901234567890'],
    ['123456789012', '…123456789012'],
    ['1.2.3', '…1.2.3'],
  ])('%s → %s', (uid, short) => {
    expect(shortUid(uid)).toBe(short);
  });
});
