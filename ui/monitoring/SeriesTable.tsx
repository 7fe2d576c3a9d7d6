import {
  Button,
  Pagination,
  Select,
  SelectItem,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
  Search,
  Tag,
} from '@carbon/react';
import { Renew } from '@carbon/icons-react';
import { memo, useCallback, useId, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useRetryFailed } from '../client/actions';
import { useSeriesList } from '../client/sources';
import type { TranslationKey } from '../locales/i18n';
import { ActionError, useActionError } from '../shared/ActionError';
import {
  nextSort,
  pageOf,
  readSeriesItems,
  sameRow,
  sameRows,
  searchSeries,
  sortRows,
  toRow,
  type SeriesRow,
  type Sort,
  type SortColumn,
} from './seriesRows';
import { allStates, stateLabel, stateTagColor } from './seriesState';
import { DETAIL_PANEL_ID } from './SeriesDetailPanel';

/** The agent lists at most this many; search, paging and sort work on them in the page. */
const LIST_LIMIT = 200;
const PAGE_SIZES = [10, 25, 50, 100];
const ALL_STATES = '';
const FILTER_ITEMS = [ALL_STATES, ...allStates];

interface Column {
  column: SortColumn;
  header: TranslationKey;
  /** Shown only while the detail panel is closed: the panel shows these values of its series. */
  wideOnly: boolean;
}

// With the detail panel open the table has half the window's width: it keeps
// the columns that tell series apart and says which ones it leaves out.
const COLUMNS: readonly Column[] = [
  { column: 'modality', header: 'series.modality', wideOnly: true },
  { column: 'description', header: 'series.description', wideOnly: false },
  { column: 'patient', header: 'series.patient', wideOnly: false },
  { column: 'state', header: 'series.state', wideOnly: false },
  { column: 'instanceCount', header: 'series.instanceCount', wideOnly: true },
  { column: 'updated', header: 'series.updated', wideOnly: true },
  { column: 'source', header: 'series.source', wideOnly: true },
];
const NARROW_COLUMNS = COLUMNS.filter((c) => !c.wideOnly);

/**
 * A value's words, each kept whole: a line may end only between them (never
 * after the hyphen of "Anne-Marie" or inside a date).
 */
function Words({ text }: { text: string }) {
  return text.split(/(\s+)/).map((part, i) => (i % 2 === 1 || part === '' ? part : <span key={i} className="series-word">{part}</span>));
}

/**
 * A value cut to its column: on one line, or on two lines between its words;
 * the whole of it shows on hover, on focus and to assistive technology.
 */
function Fitted({ text, lines = 1 }: { text: string; lines?: 1 | 2 }) {
  return lines === 1 ? (
    <span className="series-cell" title={text}>
      {text}
    </span>
  ) : (
    <span className="series-cell series-cell--lines" title={text}>
      <Words text={text} />
    </span>
  );
}

interface RowProps {
  row: SeriesRow;
  selected: boolean;
  narrow: boolean;
  onSelect: (seriesUid: string) => void;
}

// A poll brings a whole new list; rows whose cells did not change are not drawn again.
const SeriesTableRow = memo(
  function SeriesTableRow({ row, selected, narrow, onSelect }: RowProps) {
    const { uid } = row;
    const id = useId();
    const instanceCount = row.instanceCount === null ? '' : String(row.instanceCount);
    return (
      <TableRow
        className={selected ? 'series-row row-selected' : 'series-row'}
        // The whole row answers the pointer; the keyboard and screen readers use the button in it.
        onClick={uid === null ? undefined : () => onSelect(uid)}
        data-series-row=""
      >
        {!narrow && (
          <TableCell>
            <Fitted text={row.modality} />
          </TableCell>
        )}
        <TableCell>
          {uid === null ? (
            <Fitted text={row.description} lines={2} />
          ) : (
            // The click reaches the row, which opens or closes the detail.
            <button
              type="button"
              className="series-open"
              aria-expanded={selected}
              aria-controls={selected ? DETAIL_PANEL_ID : undefined}
              aria-describedby={`${id}-patient ${id}-state`}
            >
              <Fitted text={row.description} lines={2} />
            </button>
          )}
        </TableCell>
        <TableCell id={`${id}-patient`}>
          <Fitted text={row.patient} lines={2} />
        </TableCell>
        <TableCell id={`${id}-state`}>
          {/* The tag cuts a label too long for it and gives it whole as its title. */}
          <Tag type={stateTagColor(row.state)} size="sm" className="series-state-tag">
            {stateLabel(row.state)}
          </Tag>
        </TableCell>
        {!narrow && (
          <>
            <TableCell>
              <Fitted text={instanceCount} />
            </TableCell>
            <TableCell>
              <Fitted text={row.updated} lines={2} />
            </TableCell>
            <TableCell>
              <Fitted text={row.source} />
            </TableCell>
          </>
        )}
      </TableRow>
    );
  },
  (a, b) => a.selected === b.selected && a.narrow === b.narrow && a.onSelect === b.onSelect && sameRow(a.row, b.row),
);

interface ToolbarProps {
  stateFilter: string;
  onStateFilter: (state: string) => void;
  onSearch: (search: string) => void;
  onRetried: () => void;
}

const SeriesToolbar = memo(function SeriesToolbar({ stateFilter, onStateFilter, onSearch, onRetried }: ToolbarProps) {
  const { t } = useTranslation();
  const { retry, loading } = useRetryFailed();
  const retryError = useActionError();

  const retryFailed = () =>
    retryError.run(async () => {
      const count = await retry();
      window.alert(count === null ? t('series.retryQueued') : `${t('series.retryQueued')} (${count})`);
      // After the box is dismissed: the re-queued series show at once.
      onRetried();
    });

  return (
    <>
      {/* Search, list and button in a plain row: the table toolbar widget brings batch-action styles this table never uses. */}
      <div className="series-toolbar">
        <Search
          id="series-search"
          className="series-search"
          size="md"
          placeholder={t('series.searchPlaceholder')}
          labelText={t('series.searchPlaceholder')}
          closeButtonLabelText="Clear search input"
          onChange={(event) => onSearch(event.target.value)}
        />
        {/* A native list: all the filter needs, at a fraction of a scripted one's weight. */}
        <Select
          id="series-state-filter"
          className="series-state-filter"
          size="sm"
          labelText={t('series.state')}
          hideLabel
          value={FILTER_ITEMS.includes(stateFilter) ? stateFilter : ALL_STATES}
          onChange={(event) => onStateFilter(event.target.value)}
        >
          {FILTER_ITEMS.map((state) => (
            <SelectItem key={state} value={state} text={state === ALL_STATES ? t('series.allStates') : stateLabel(state)} />
          ))}
        </Select>
        <Button kind="danger--ghost" size="sm" renderIcon={Renew} disabled={loading} onClick={() => void retryFailed()}>
          {loading ? t('series.retrying') : t('series.retryFailed')}
        </Button>
      </div>
      <ActionError error={retryError.error} onClose={retryError.clear} className="action-error series-action-error" />
    </>
  );
});

interface PagerProps {
  page: number;
  pageSize: number;
  totalItems: number;
  onChange: (change: { page: number; pageSize: number }) => void;
}

const SeriesPager = memo(function SeriesPager({ page, pageSize, totalItems, onChange }: PagerProps) {
  // The pager's texts are the widget's own English ones, in every language.
  return <Pagination page={page} pageSize={pageSize} pageSizes={PAGE_SIZES} totalItems={totalItems} onChange={onChange} />;
});

interface ViewProps {
  stateFilter: string;
  onStateFilter: (state: string) => void;
  onSearch: (search: string) => void;
  onRetried: () => void;
  sort: Sort | null;
  onSort: (column: SortColumn) => void;
  rows: SeriesRow[];
  selectedUid: string | null;
  /** The detail panel is open beside the table. */
  narrow: boolean;
  onSelect: (seriesUid: string) => void;
  page: number;
  pageSize: number;
  totalItems: number;
  onPage: (change: { page: number; pageSize: number }) => void;
}

function SeriesTableView(props: ViewProps) {
  const { t } = useTranslation();
  const { sort, onSort, rows, selectedUid, onSelect, narrow } = props;
  const columns = narrow ? NARROW_COLUMNS : COLUMNS;
  const hidden = COLUMNS.filter((c) => narrow && c.wideOnly).map((c) => t(c.header));
  return (
    <TableContainer>
      <SeriesToolbar
        stateFilter={props.stateFilter}
        onStateFilter={props.onStateFilter}
        onSearch={props.onSearch}
        onRetried={props.onRetried}
      />
      {hidden.length > 0 && <p className="series-hidden-columns">{t('series.hiddenColumns', { columns: hidden.join(', ') })}</p>}
      <Table size="md" isSortable className="series-table">
        {/* The columns' widths: WebKit lays a fixed table out again when its columns change, not only its cells. */}
        <colgroup>
          {columns.map(({ column }) => (
            <col key={column} className={`series-col--${column}`} />
          ))}
        </colgroup>
        <TableHead>
          <TableRow>
            {columns.map(({ column, header }) => (
              <TableHeader
                key={column}
                isSortable
                isSortHeader={sort?.column === column}
                sortDirection={sort?.column === column ? sort.direction : 'NONE'}
                onClick={() => onSort(column)}
              >
                {t(header)}
              </TableHeader>
            ))}
          </TableRow>
        </TableHead>
        <TableBody>
          {rows.map((row) => (
            <SeriesTableRow
              key={row.key}
              row={row}
              selected={row.uid !== null && row.uid === selectedUid}
              narrow={narrow}
              onSelect={onSelect}
            />
          ))}
        </TableBody>
      </Table>
      <SeriesPager page={props.page} pageSize={props.pageSize} totalItems={props.totalItems} onChange={props.onPage} />
    </TableContainer>
  );
}

// A poll that changes nothing on the visible page draws nothing again, not even the table's frame.
const MemoSeriesTableView = memo(SeriesTableView, (a, b) =>
  (Object.keys(a) as (keyof ViewProps)[]).every((key) => (key === 'rows' ? sameRows(a.rows, b.rows) : a[key] === b[key])),
);

interface SeriesTableProps {
  selectedUid: string | null;
  onSelect: (seriesUid: string) => void;
}

/** The series the agent lists, filtered by state at the agent and by free text here. */
export function SeriesTable({ selectedUid, onSelect }: SeriesTableProps) {
  const [stateFilter, setStateFilter] = useState(ALL_STATES);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(25);
  const [sort, setSort] = useState<Sort | null>(null);
  const series = useSeriesList(stateFilter === ALL_STATES ? null : stateFilter, LIST_LIMIT, 0, 5000);
  const { refetch } = series;

  const items = useMemo(() => readSeriesItems(series.data, LIST_LIMIT), [series.data]);
  const found = useMemo(() => searchSeries(items, search), [items, search]);
  const rows = useMemo(() => sortRows(pageOf(found, page, pageSize).map(toRow), sort), [found, page, pageSize, sort]);

  const changeSort = useCallback((column: SortColumn) => setSort((current) => nextSort(current, column)), []);
  const changeStateFilter = useCallback((state: string) => {
    setStateFilter(state);
    setPage(1);
  }, []);
  const changeSearch = useCallback((text: string) => {
    setSearch(text);
    setPage(1);
  }, []);
  const changePage = useCallback(
    (change: { page: number; pageSize: number }) => {
      if (change.pageSize !== pageSize) {
        setPageSize(change.pageSize);
        setPage(1);
      } else {
        setPage(change.page);
      }
    },
    [pageSize],
  );

  return (
    <div className="series-table-wrapper">
      <MemoSeriesTableView
        stateFilter={stateFilter}
        onStateFilter={changeStateFilter}
        onSearch={changeSearch}
        onRetried={refetch}
        sort={sort}
        onSort={changeSort}
        rows={rows}
        selectedUid={selectedUid}
        narrow={selectedUid !== null}
        onSelect={onSelect}
        page={page}
        pageSize={pageSize}
        totalItems={found.length}
        onPage={changePage}
      />
    </div>
  );
}
