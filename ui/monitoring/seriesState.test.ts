import { describe, expect, it } from 'vitest';
import {
  allStates,
  failedStates,
  isFailedState,
  pipelineStates,
  stateColor,
  stateLabel,
  stateTagColor,
} from './seriesState';

describe('series states', () => {
  it.each([
    ['DISCOVERED', '#6b7280', 'Discovered', 'warm-gray'],
    ['UPLOADING', '#3b82f6', 'Uploading', 'blue'],
    ['UPLOADED', '#8b5cf6', 'Uploaded', 'purple'],
    ['PROCESSING', '#f59e0b', 'Processing', 'cyan'],
    ['READY_TO_DELIVER', '#10b981', 'Ready to Deliver', 'teal'],
    ['DELIVERING', '#06b6d4', 'Delivering', 'teal'],
    ['DELIVERED', '#22c55e', 'Delivered', 'green'],
    ['DELIVERED_UNCONFIRMED', '#eab308', 'Delivered (Unconfirmed)', 'high-contrast'],
    ['UPLOAD_FAILED', '#ef4444', 'Upload Failed', 'red'],
    ['PROCESSING_FAILED', '#ef4444', 'Processing Failed', 'red'],
    ['DELIVERY_FAILED', '#ef4444', 'Delivery Failed', 'red'],
    ['AUTH_REQUIRED', '#f97316', 'Auth Required', 'warm-gray'],
    // Unknown texts, including ones that name inherited object members.
    ['ARCHIVED', '#6b7280', 'ARCHIVED', 'warm-gray'],
    ['delivered', '#6b7280', 'delivered', 'warm-gray'],
    ['constructor', '#6b7280', 'constructor', 'warm-gray'],
    ['', '#6b7280', '', 'warm-gray'],
  ])('%s: colour %s, label %s, tag %s', (state, color, label, tag) => {
    expect([stateColor(state), stateLabel(state), stateTagColor(state)]).toEqual([color, label, tag]);
  });

  it('orders the lists as the pages show them', () => {
    expect(pipelineStates).toEqual([
      'DISCOVERED', 'UPLOADING', 'UPLOADED', 'PROCESSING', 'READY_TO_DELIVER', 'DELIVERING', 'DELIVERED',
    ]);
    expect(failedStates).toEqual(['UPLOAD_FAILED', 'PROCESSING_FAILED', 'DELIVERY_FAILED']);
    expect(allStates).toEqual([...pipelineStates, ...failedStates, 'DELIVERED_UNCONFIRMED', 'AUTH_REQUIRED']);
  });

  it('counts as failed every text containing FAILED, and nothing else', () => {
    const failed = allStates.filter(isFailedState);
    expect(failed).toEqual(failedStates);
    expect(isFailedState('EXPORT_FAILED')).toBe(true);
    expect(isFailedState('failed')).toBe(false);
    expect(isFailedState('Upload_Failed')).toBe(false);
  });
});
