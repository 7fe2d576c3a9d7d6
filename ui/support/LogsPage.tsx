import {
  Select,
  SelectItem,
  Table,
  TableBody,
  TableCell,
  TableHead,
  TableHeader,
  TableRow,
  Tag,
} from '@carbon/react';
import { memo, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLogTail } from '../client/sources';
import { ErrorText } from '../shared/ErrorText';
import {
  LEVEL_FILTERS,
  filterEntries,
  levelColour,
  readLogEntries,
  shortTimestamp,
  type LevelFilter,
} from './logEntries';

const TAIL_LINES = 100;
const TAIL_INTERVAL_MS = 3000;

/** The level of a filter choice; anything else (a cleared choice) is all levels. */
function toLevelFilter(value: string): LevelFilter {
  return (LEVEL_FILTERS as readonly string[]).includes(value) ? (value as LevelFilter) : 'ALL';
}

export function LogsPage() {
  const { t } = useTranslation();
  const tail = useLogTail(TAIL_LINES, TAIL_INTERVAL_MS);
  const [level, setLevel] = useState<LevelFilter>('ALL');
  const entries = useMemo(() => readLogEntries(tail.data), [tail.data]);
  const rows = filterEntries(entries, level);

  return (
    <div className="page-content logs-page">
      <div className="page-header">
        <h2>{t('logs.title')}</h2>
        {/* A native drop-down list: the keyboard and the system draw it, and it costs the bundle little. */}
        <Select
          id="level-filter"
          className="logs-level-filter"
          size="sm"
          labelText={t('logs.level')}
          hideLabel
          value={level}
          onChange={(event) => setLevel(toLevelFilter(event.target.value))}
        >
          {LEVEL_FILTERS.map((item) => (
            <SelectItem key={item} value={item} text={item === 'ALL' ? t('logs.allLevels') : item} />
          ))}
        </Select>
      </div>
      {tail.error !== null && <ErrorText text={tail.error} />}
      <Table size="sm" useZebraStyles={false} className="logs-table">
        <TableHead>
          <TableRow>
            <TableHeader>{t('logs.timestamp')}</TableHeader>
            <TableHeader>{t('logs.level')}</TableHeader>
            <TableHeader>{t('logs.target')}</TableHeader>
            <TableHeader>{t('logs.message')}</TableHeader>
          </TableRow>
        </TableHead>
        <TableBody>
          {rows.map((entry, position) => (
            <LogRow
              key={`log-${position}`}
              position={position}
              timestamp={shortTimestamp(entry.timestamp)}
              level={entry.level}
              target={entry.target}
              message={entry.message}
            />
          ))}
        </TableBody>
      </Table>
    </div>
  );
}

// Every poll brings a new reply; a line that reads the same is not drawn again.
const LogRow = memo(function LogRow({
  position,
  timestamp,
  level,
  target,
  message,
}: {
  position: number;
  timestamp: string;
  level: string;
  target: string;
  message: string;
}) {
  return (
    <TableRow>
      <TableCell className="logs-table__timestamp">{timestamp}</TableCell>
      <TableCell>
        {/* A tag makes itself a fresh id on every mount unless given one. The web view keeps
            something for every id it has styled, so fresh ids on each visit pile up while the window
            stays open; ids by position are the same on every visit. */}
        <Tag id={`log-level-${position}`} type={levelColour(level)} size="sm">
          {level}
        </Tag>
      </TableCell>
      <TableCell className="logs-table__target">{target}</TableCell>
      <TableCell className="logs-table__message">
        <div className="logs-table__message-text">{message}</div>
      </TableCell>
    </TableRow>
  );
});
