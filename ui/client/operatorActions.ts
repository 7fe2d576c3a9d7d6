// What the operator did through the dashboard, for whoever must not mistake
// its results for news (desktop notifications: a series the operator retried
// failing again, the sign-out after their own logout).

export type OperatorAction =
  /** Series sent back into the pipeline; `count` null when the agent did not say how many. */
  | { kind: 'retry'; count: number | null }
  | { kind: 'logout' };

type Listener = (action: OperatorAction) => void;

const listeners = new Set<Listener>();

/** Listens to the operator's actions until the returned function is called. */
export function onOperatorAction(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Called by the actions once the agent has accepted them. */
export function noteOperatorAction(action: OperatorAction): void {
  for (const listener of listeners) listener(action);
}
