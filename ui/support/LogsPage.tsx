import {
  Dropdown,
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
        <Dropdown<LevelFilter>
          id="level-filter"
          className="logs-level-filter"
          size="sm"
          titleText={t('logs.level')}
          hideLabel
          label={t('logs.level')}
          items={[...LEVEL_FILTERS]}
          itemToString={(item) => (item === 'ALL' ? t('logs.allLevels') : (item ?? ''))}
          selectedItem={level}
          onChange={({ selectedItem }) => setLevel(selectedItem ?? 'ALL')}
        />
      </div>
      {tail.error !== null && (
        <p className="error-text">
          {t('common.error')}: {tail.error}
        </p>
      )}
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
  timestamp,
  level,
  target,
  message,
}: {
  timestamp: string;
  level: string;
  target: string;
  message: string;
}) {
  return (
    <TableRow>
      <TableCell className="logs-table__timestamp">{timestamp}</TableCell>
      <TableCell>
        <Tag type={levelColour(level)} size="sm">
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
