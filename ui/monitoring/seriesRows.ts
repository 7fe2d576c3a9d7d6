// The series table's rows as plain data: reading the list reply, the search,
// the page cut and the sort of the visible page.
import { readList, readNumber, readObject, readText } from '../client/read';
import { uniqueKeys } from '../shared/listKeys';
import { NO_VALUE, formatTimestamp } from './format';

/** One series of the list reply, read once per reply. */
export interface SeriesItem {
  /** Unique among the rows of one reply, also when the agent repeats or omits a UID. */
  key: string;
  /** The series' UID; null when the reply has none, and then the row cannot be selected. */
  uid: string | null;
  modality: string | null;
  description: string | null;
  patientName: string | null;
  state: string | null;
  instanceCount: number | null;
  updatedAt: unknown;
  source: string | null;
}

export function readSeriesItems(reply: unknown): SeriesItem[] {
  const items = readList(readObject(reply).items).map(readObject);
  const uids = items.map((item) => readText(item.series_uid) || null);
  const keys = uniqueKeys(uids);
  return items.map((item, index) => ({
    key: keys[index]!,
    uid: uids[index] ?? null,
    modality: readText(item.modality),
    description: readText(item.description),
    patientName: readText(item.patient_name),
    state: readText(item.state),
    instanceCount: readNumber(item.instance_count),
    updatedAt: item.updated_at,
    source: readText(item.source),
  }));
}

/** Case-insensitive substring of the patient, modality, description or UID; an empty search keeps all. */
export function searchSeries(items: SeriesItem[], search: string): SeriesItem[] {
  if (search === '') return items;
  const needle = search.toLowerCase();
  return items.filter((item) =>
    [item.patientName, item.modality, item.description, item.uid].some((field) =>
      (field ?? '').toLowerCase().includes(needle),
    ),
  );
}

/** Page `page` (from 1) of `size` items; past the end it is empty. */
export function pageOf<T>(items: T[], page: number, size: number): T[] {
  const first = (page - 1) * size;
  return items.slice(first, first + size);
}

/** A row as the table shows it: every cell is final text, so equal rows compare equal field by field. */
export interface SeriesRow {
  key: string;
  uid: string | null;
  modality: string;
  description: string;
  patient: string;
  /** The state text; the cell shows its label in a tag. */
  state: string;
  /** Empty when the reply has no count. */
  instanceCount: number | null;
  updated: string;
  source: string;
}

export function toRow(item: SeriesItem): SeriesRow {
  return {
    key: item.key,
    uid: item.uid,
    modality: item.modality ?? NO_VALUE,
    description: item.description ?? NO_VALUE,
    patient: item.patientName ?? NO_VALUE,
    state: item.state ?? NO_VALUE,
    instanceCount: item.instanceCount,
    updated: formatTimestamp(item.updatedAt),
    source: item.source ?? NO_VALUE,
  };
}

export function sameRow(a: SeriesRow, b: SeriesRow): boolean {
  return (
    a.key === b.key &&
    a.uid === b.uid &&
    a.modality === b.modality &&
    a.description === b.description &&
    a.patient === b.patient &&
    a.state === b.state &&
    a.instanceCount === b.instanceCount &&
    a.updated === b.updated &&
    a.source === b.source
  );
}

export function sameRows(a: readonly SeriesRow[], b: readonly SeriesRow[]): boolean {
  return a === b || (a.length === b.length && a.every((row, i) => sameRow(row, b[i]!)));
}

export type SortColumn = 'modality' | 'description' | 'patient' | 'state' | 'instanceCount' | 'updated' | 'source';
export type SortDirection = 'ASC' | 'DESC';
export interface Sort {
  column: SortColumn;
  direction: SortDirection;
}

/** Ascending, then descending, then the reply's order again; another column starts ascending. */
export function nextSort(current: Sort | null, column: SortColumn): Sort | null {
  if (current?.column !== column) return { column, direction: 'ASC' };
  return current.direction === 'ASC' ? { column, direction: 'DESC' } : null;
}

// English collation whatever the interface language, so the order is the same on every workstation.
const collator = new Intl.Collator('en');
const numericCollator = new Intl.Collator('en', { numeric: true });
const beginsWithNumber = (text: string) => !Number.isNaN(Number.parseFloat(text));

/** Texts in English order; when both begin with a number, runs of digits compare as numbers ("9" before "10"). */
export function compareText(a: string, b: string): number {
  return (beginsWithNumber(a) && beginsWithNumber(b) ? numericCollator : collator).compare(a, b);
}

function compareCells(a: SeriesRow, b: SeriesRow, column: SortColumn): number {
  if (column === 'instanceCount') {
    // Rows without a count come first, as an empty cell would.
    return (a.instanceCount ?? -Infinity) - (b.instanceCount ?? -Infinity) || 0;
  }
  return compareText(a[column], b[column]);
}

/** Orders the given rows only (the visible page); equal cells keep the reply's order. */
export function sortRows(rows: SeriesRow[], sort: Sort | null): SeriesRow[] {
  if (sort === null) return rows;
  const sign = sort.direction === 'ASC' ? 1 : -1;
  return [...rows].sort((a, b) => sign * compareCells(a, b, sort.column));
}
