// The lifecycle states the agent reports for a series, and what every page
// attaches to them. The labels are fixed English on purpose: operators and
// support staff quote them to each other whatever the interface language.

/** The agent's upper-case state text; texts this table does not know can arrive too. */
export type SeriesState = string;

/** Design-system tag colours used for states. */
export type StateTagColor = 'warm-gray' | 'blue' | 'purple' | 'cyan' | 'teal' | 'green' | 'high-contrast' | 'red';

interface StateLook {
  color: string;
  label: string;
  tag: StateTagColor;
}

const UNKNOWN_COLOR = '#6b7280';
const UNKNOWN_TAG: StateTagColor = 'warm-gray';

// A Map, so that a state text such as "constructor" never finds an inherited property.
const LOOKS: ReadonlyMap<string, StateLook> = new Map([
  ['DISCOVERED', { color: '#6b7280', label: 'Discovered', tag: 'warm-gray' }],
  ['UPLOADING', { color: '#3b82f6', label: 'Uploading', tag: 'blue' }],
  ['UPLOADED', { color: '#8b5cf6', label: 'Uploaded', tag: 'purple' }],
  ['PROCESSING', { color: '#f59e0b', label: 'Processing', tag: 'cyan' }],
  ['READY_TO_DELIVER', { color: '#10b981', label: 'Ready to Deliver', tag: 'teal' }],
  ['DELIVERING', { color: '#06b6d4', label: 'Delivering', tag: 'teal' }],
  ['DELIVERED', { color: '#22c55e', label: 'Delivered', tag: 'green' }],
  ['DELIVERED_UNCONFIRMED', { color: '#eab308', label: 'Delivered (Unconfirmed)', tag: 'high-contrast' }],
  ['UPLOAD_FAILED', { color: '#ef4444', label: 'Upload Failed', tag: 'red' }],
  ['PROCESSING_FAILED', { color: '#ef4444', label: 'Processing Failed', tag: 'red' }],
  ['DELIVERY_FAILED', { color: '#ef4444', label: 'Delivery Failed', tag: 'red' }],
  ['AUTH_REQUIRED', { color: '#f97316', label: 'Auth Required', tag: 'warm-gray' }],
]);

/** The happy path in step order: the detail panel's progress steps. */
export const pipelineStates: readonly SeriesState[] = [
  'DISCOVERED',
  'UPLOADING',
  'UPLOADED',
  'PROCESSING',
  'READY_TO_DELIVER',
  'DELIVERING',
  'DELIVERED',
];

export const failedStates: readonly SeriesState[] = ['UPLOAD_FAILED', 'PROCESSING_FAILED', 'DELIVERY_FAILED'];

/** Every known state, in the order of the series table's state filter. */
export const allStates: readonly SeriesState[] = [
  ...pipelineStates,
  ...failedStates,
  'DELIVERED_UNCONFIRMED',
  'AUTH_REQUIRED',
];

export function stateColor(state: string): string {
  return LOOKS.get(state)?.color ?? UNKNOWN_COLOR;
}

/** The fixed English label; a state this table does not know shows as its own text. */
export function stateLabel(state: string): string {
  return LOOKS.get(state)?.label ?? state;
}

export function stateTagColor(state: string): StateTagColor {
  return LOOKS.get(state)?.tag ?? UNKNOWN_TAG;
}

/**
 * A substring test rather than a lookup: a failure state a newer agent adds
 * is still offered for retry. Case-sensitive, as the agent writes states.
 */
export function isFailedState(state: string): boolean {
  return state.includes('FAILED');
}
