import { Pagination, Table, TableBody, TableContainer, TableHead, TableHeader, TableRow } from '@carbon/react';
import { memo, useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSeriesList } from '../client/sources';
import {
  nextSort,
  pageOf,
  readSeriesItems,
  sameRows,
  searchSeries,
  sortRows,
  toRow,
  type SeriesRow,
  type Sort,
  type SortColumn,
} from './seriesRows';
import { COLUMNS, NARROW_COLUMNS, SeriesTableRow } from './SeriesTableRow';
import { ALL_STATES, SeriesToolbar } from './SeriesToolbar';

/** The agent lists at most this many; search, paging and sort work on them in the page. */
const LIST_LIMIT = 200;
const PAGE_SIZES = [10, 25, 50, 100];

interface PagerProps {
  page: number;
  pageSize: number;
  totalItems: number;
  onChange: (change: { page: number; pageSize: number }) => void;
}

const SeriesPager = memo(function SeriesPager({ page, pageSize, totalItems, onChange }: PagerProps) {
  // The pager's texts are the widget's own English ones, in every language.
  return <Pagination id="series-pagination" page={page} pageSize={pageSize} pageSizes={PAGE_SIZES} totalItems={totalItems} onChange={onChange} />;
});

interface HeadProps {
  columns: typeof COLUMNS;
  sort: Sort | null;
  onSort: (column: SortColumn) => void;
}

// Its own component so that a poll that changes a row leaves the sortable headers alone.
const SeriesTableHead = memo(function SeriesTableHead({ columns, sort, onSort }: HeadProps) {
  const { t } = useTranslation();
  return (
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
  );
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
        <SeriesTableHead columns={columns} sort={sort} onSort={onSort} />
        <TableBody>
          {rows.map((row, position) => (
            <SeriesTableRow
              key={row.key}
              row={row}
              position={position}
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
