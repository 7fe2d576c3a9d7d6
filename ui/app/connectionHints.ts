// What the connection panel suggests, from what the page found out. Plain
// logic, so each finding's advice is tested without drawing the panel.
import type { SearchState } from '../client/serviceLocator';
import type { TokenFileStatus } from '../client/token';

/**
 * Why the header does not say Connected: /health fails; or it answers but the
 * agent has not taken the token since it came back; or it refused it.
 */
export type ConnectionProblem = 'unreachable' | 'unchecked' | 'token-refused';

export type Hint = 'startService' | 'portRange' | 'portTaken' | 'tokenFile' | 'noHost' | 'automatic';

const FILE_FAULTS: readonly TokenFileStatus['kind'][] = ['missing', 'unreadable', 'malformed'];

export function connectionHints(problem: ConnectionProblem, search: SearchState, file: TokenFileStatus): Hint[] {
  const hints: Hint[] = [];
  if (problem === 'unreachable') {
    hints.push('startService', 'portRange');
    // Something else holds a port of the range: the agent may have had to go elsewhere.
    if (search.ports.some((p) => p.answer === 'not-agent' || p.answer === 'no-answer')) hints.push('portTaken');
  }
  if (file.kind === 'no-host') hints.push('noHost');
  else if (problem === 'token-refused' || FILE_FAULTS.includes(file.kind)) hints.push('tokenFile');
  hints.push('automatic');
  return hints;
}
