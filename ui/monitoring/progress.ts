// Where a series stands on the happy path, for the detail panel's bar and steps.
import { isFailedState, pipelineStates, stateLabel } from './seriesState';

export type ProgressStatus = 'active' | 'finished' | 'error';

export interface Progress {
  /** Index in the pipeline steps (0 to 6); null off the happy path (failures, sign-in, unknown). */
  position: number | null;
  /** 0 to 100; failures and finished series draw a full bar whatever this says. */
  percent: number;
  status: ProgressStatus;
  label: string;
}

export function progressOf(state: string): Progress {
  // An unconfirmed delivery went all the way; only its confirmation is missing.
  const index = pipelineStates.indexOf(state === 'DELIVERED_UNCONFIRMED' ? 'DELIVERED' : state);
  const position = index < 0 ? null : index;
  const percent = position === null ? 0 : ((position + 1) / pipelineStates.length) * 100;
  if (isFailedState(state)) return { position, percent: 100, status: 'error', label: stateLabel(state) };
  if (state === 'DELIVERED') return { position, percent: 100, status: 'finished', label: 'Delivered' };
  return { position, percent, status: 'active', label: stateLabel(state) };
}

export interface Step {
  state: string;
  label: string;
  done: boolean;
  current: boolean;
}

/** The seven steps; done up to the position, the series' own state marked current. */
export function stepsOf(state: string): Step[] {
  const { position } = progressOf(state);
  return pipelineStates.map((step, index) => ({
    state: step,
    label: stateLabel(step),
    done: position !== null && index <= position,
    current: step === state,
  }));
}

/** "…" and the last 12 characters of a long UID, which is where UIDs differ. */
export function shortUid(uid: string): string {
  return `…${uid.slice(-12)}`;
}
