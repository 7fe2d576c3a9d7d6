import { TableCell, TableRow, Tag } from '@carbon/react';
import { memo } from 'react';
import type { TranslationKey } from '../locales/i18n';
import { sameRow, type SeriesRow, type SortColumn } from './seriesRows';
import { stateLabel, stateTagColor } from './seriesState';
import { DETAIL_PANEL_ID } from './SeriesDetailPanel';

// The series table's columns and one row of it.
interface Column {
  column: SortColumn;
  header: TranslationKey;
  /** Shown only while the detail panel is closed: the panel shows these values of its series. */
  wideOnly: boolean;
}

// With the detail panel open the table has half the window's width: it keeps
// the columns that tell series apart and says which ones it leaves out.
export const COLUMNS: readonly Column[] = [
  { column: 'modality', header: 'series.modality', wideOnly: true },
  { column: 'description', header: 'series.description', wideOnly: false },
  { column: 'patient', header: 'series.patient', wideOnly: false },
  { column: 'state', header: 'series.state', wideOnly: false },
  { column: 'instanceCount', header: 'series.instanceCount', wideOnly: true },
  { column: 'updated', header: 'series.updated', wideOnly: true },
  { column: 'source', header: 'series.source', wideOnly: true },
];
export const NARROW_COLUMNS = COLUMNS.filter((c) => !c.wideOnly);

/**
 * A value's words, each kept whole: a line may end only between them (never
 * after the hyphen of "Anne-Marie" or inside a date).
 */
function Words({ text }: { text: string }) {
  return drawnPart(text)
    .split(/(\s+)/)
    .map((part, i) => (i % 2 === 1 || part === '' ? part : <span key={i} className="series-word">{part}</span>));
}

/**
 * Two lines of a column hold far fewer characters than this; a longer value
 * is drawn only this far (the rest would be cut anyway), so a huge one cannot
 * fill the page with nodes. The title keeps the whole value.
 */
const DRAWN_CHARACTERS = 400;

function drawnPart(text: string): string {
  if (text.length <= DRAWN_CHARACTERS) return text;
  const cut = text.slice(0, DRAWN_CHARACTERS);
  // Never leave half of a character written as a surrogate pair.
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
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
  /** The row's place on the page: it names the row's elements. */
  position: number;
  selected: boolean;
  narrow: boolean;
  onSelect: (seriesUid: string) => void;
}

// A poll brings a whole new list; rows whose cells did not change are not drawn again.
export const SeriesTableRow = memo(
  function SeriesTableRow({ row, position, selected, narrow, onSelect }: RowProps) {
    const { uid } = row;
    // Ids by place on the page, not made fresh on each mount: the web view keeps something for
    // every id it has styled, so fresh ids on each visit would pile up while the window stays open.
    const id = `series-row-${position}`;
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
          <Tag id={`${id}-state-tag`} type={stateTagColor(row.state)} size="sm" className="series-state-tag">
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
  (a, b) => a.position === b.position && a.selected === b.selected && a.narrow === b.narrow && a.onSelect === b.onSelect && sameRow(a.row, b.row),
);

