import { OperationalTag, Popover, PopoverContent, Tag } from '@carbon/react';
import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAgentSearch, useTokenState } from '../client/connection';
import { readDisplay, readObject } from '../client/read';
import type { PortReport, SearchState } from '../client/serviceLocator';
import type { HealthState } from '../client/sources';
import type { TokenFileStatus } from '../client/token';
import type { TranslationKey } from '../locales/i18n';
import { connectionHints, type ConnectionProblem, type Hint } from './connectionHints';

const ANSWER_KEYS: Record<PortReport['answer'], TranslationKey> = {
  agent: 'common.portAgent',
  'not-agent': 'common.portNotAgent',
  refused: 'common.portRefused',
  'no-answer': 'common.portNoAnswer',
};

const FILE_KEYS: Record<TokenFileStatus['kind'], TranslationKey> = {
  unasked: 'common.tokenFileWaiting',
  waiting: 'common.tokenFileWaiting',
  'no-host': 'common.tokenFileNoHost',
  'no-answer': 'common.tokenFileNoAnswer',
  present: 'common.tokenFilePresent',
  missing: 'common.tokenFileMissing',
  unreadable: 'common.tokenFileUnreadable',
  malformed: 'common.tokenFileMalformed',
};

const REASON_KEYS: Record<ConnectionProblem, TranslationKey> = {
  unreachable: 'common.connectionUnreachable',
  unchecked: 'common.connectionChecking',
  'token-refused': 'common.connectionTokenRefused',
};

const TAG_KEYS: Record<ConnectionProblem, TranslationKey> = {
  unreachable: 'common.disconnected',
  unchecked: 'common.tokenChecking',
  'token-refused': 'common.tokenRefused',
};

const HINT_KEYS: Record<Hint, TranslationKey> = {
  startService: 'common.hintStartService',
  portRange: 'common.hintPortRange',
  portTaken: 'common.hintPortTaken',
  tokenFile: 'common.hintTokenFile',
  noHost: 'common.hintNoHost',
  automatic: 'common.hintAutomatic',
};

function PortList({ search }: { search: SearchState }) {
  const { t } = useTranslation();
  if (search.ports.length === 0) return <p>{t('common.connectionSearching')}</p>;
  return (
    <>
      <ul className="connection-panel__ports">
        {search.ports.map(({ port, answer, status }) => (
          <li key={port}>
            <span className="connection-panel__port">{port}</span>
            <span>{t(ANSWER_KEYS[answer]) + (status === undefined ? '' : ` (HTTP ${status})`)}</span>
          </li>
        ))}
      </ul>
      {search.searching && <p>{t('common.connectionSearching')}</p>}
    </>
  );
}

/** Why the agent is not connected: what each port answered, the token file, what to try. Shown, never sent. */
export function ConnectionPanel({ problem }: { problem: ConnectionProblem }) {
  const { t } = useTranslation();
  const search = useAgentSearch();
  const { file } = useTokenState();
  return (
    // Focusable, so that a panel taller than the window can be scrolled from the keyboard.
    <section className="connection-panel" aria-labelledby="connection-panel-title" tabIndex={0}>
      <p id="connection-panel-title" className="connection-panel__title">
        {t('common.connectionPanelTitle')}
      </p>
      <p>{t(REASON_KEYS[problem])}</p>
      <p className="connection-panel__label">{t('common.connectionPorts')}</p>
      <PortList search={search} />
      <p className="connection-panel__label">{t('common.tokenFile')}</p>
      <p>{t(FILE_KEYS[file.kind])}</p>
      {'text' in file && file.text !== '' && <p className="connection-panel__detail">{file.text}</p>}
      <p className="connection-panel__label">{t('common.connectionTry')}</p>
      <ul className="connection-panel__hints">
        {connectionHints(problem, search, file).map((hint) => (
          <li key={hint}>{t(HINT_KEYS[hint])}</li>
        ))}
      </ul>
    </section>
  );
}

/** The red tag of a missing connection; a click (or Enter, Space) opens the panel that says why. */
function ProblemTag({ problem }: { problem: ConnectionProblem }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  // The popover closes itself on Escape only from inside its content; the tag keeps the focus.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && open) {
      event.stopPropagation();
      close();
    }
  };
  return (
    <Popover open={open} onRequestClose={close} align="bottom-end" className="connection-popover" onKeyDown={onKeyDown}>
      <OperationalTag
        id="connection-tag"
        type="red"
        size="sm"
        className="connection-tag"
        text={t(TAG_KEYS[problem])}
        aria-expanded={open}
        aria-controls="connection-panel"
        onClick={() => setOpen((was) => !was)}
      />
      <PopoverContent id="connection-panel">{open && <ConnectionPanel problem={problem} />}</PopoverContent>
    </Popover>
  );
}

/**
 * The header's connection tag. Green "Connected v<version>" only while
 * /health answers and the agent, as it runs now, took the token; otherwise
 * red, with the reason and a panel that explains it.
 */
export function ConnectionStatus({ health }: { health: HealthState }) {
  const { verdict } = useTokenState();
  if (!health.connected) return <ProblemTag problem="unreachable" />;
  if (verdict === 'refused') return <ProblemTag problem="token-refused" />;
  if (verdict === 'unchecked') return <ProblemTag problem="unchecked" />;
  return (
    <Tag id="connection-tag" type="green" size="sm">
      {`Connected v${readDisplay(readObject(health.data).version) ?? '?'}`}
    </Tag>
  );
}
