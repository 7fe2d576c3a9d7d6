import { useSyncExternalStore } from 'react';
import { searchSnapshot, subscribeSearch, type SearchState } from './serviceLocator';
import { subscribeToken, tokenState, type TokenState } from './token';

/** The agent search as it stands: the ports of the last search and whether one runs now. */
export function useAgentSearch(): SearchState {
  return useSyncExternalStore(subscribeSearch, searchSnapshot);
}

/** The token file's status as the host last gave it, and whether the agent refuses the token. */
export function useTokenState(): TokenState {
  return useSyncExternalStore(subscribeToken, tokenState);
}
