import { describe, expect, it } from 'vitest';
import {
  compareText,
  nextSort,
  pageOf,
  readSeriesItems,
  searchSeries,
  sortRows,
  toRow,
  type SeriesRow,
  type Sort,
} from './seriesRows';

const reply = {
  items: [
    { series_uid: '1.2.840.1', modality: 'CT', description: 'Thorax planning', patient_name: 'Ana Souza', state: 'DELIVERED', instance_count: 120, updated_at: '', source: 'watch:/in' },
    { series_uid: '1.2.840.2', modality: 'MR', description: 'T2 pelvis', patient_name: null, state: 'PROCESSING', instance_count: 9, source: 'scp:MR' },
    { series_uid: '1.2.840.3', modality: null, description: null, patient_name: 'Bruno Lima', state: 'ARCHIVED', updated_at: 'not a date', source: 'scp:CT' },
  ],
};

describe('reading the list reply', () => {
  it('shows "-" for missing texts, an empty count and unknown states as they are', () => {
    const rows = readSeriesItems(reply).map(toRow);
    expect(rows[1]).toMatchObject({ patient: '-', instanceCount: 9, state: 'PROCESSING', updated: '-' });
    expect(rows[2]).toMatchObject({ modality: '-', description: '-', instanceCount: null, state: 'ARCHIVED', updated: 'not a date' });
  });

  it.each([
    ['no items member', {}],
    ['items that is not a list', { items: { 0: {} } }],
    ['a reply that is a list', [{ series_uid: 'x' }]],
    ['null', null],
  ])('%s reads as no rows', (_name, value) => {
    expect(readSeriesItems(value)).toEqual([]);
  });

  it('turns values of the wrong type into placeholders, never objects on screen', () => {
    const [row] = readSeriesItems({
      items: [{ series_uid: 7, modality: { html: '<b>' }, description: ['x'], patient_name: 12, state: null, instance_count: '40', source: false }],
    }).map(toRow);
    expect(row).toEqual({
      key: '#0', uid: null, modality: '-', description: '-', patient: '-', state: '-', instanceCount: null, updated: '-', source: '-',
    });
  });

  it('lists no more series than the page asked for, whatever the agent sends', () => {
    const reply = { items: Array.from({ length: 10_000 }, (_, i) => ({ series_uid: `1.2.${i}` })) };
    const items = readSeriesItems(reply, 200);
    expect(items).toHaveLength(200);
    expect(items.at(-1)?.uid).toBe('1.2.199');
  });

  it('keeps row keys unique when the agent repeats or omits a UID', () => {
    const items = readSeriesItems({ items: [{ series_uid: 'a' }, { series_uid: 'a' }, {}, { series_uid: '' }] });
    expect(items.map((i) => i.key)).toEqual(['a', 'a#1', '#2', '#3']);
    expect(items.map((i) => i.uid)).toEqual(['a', 'a', null, null]);
  });
});

describe('search', () => {
  const items = readSeriesItems(reply);
  it.each([
    ['', ['1.2.840.1', '1.2.840.2', '1.2.840.3']],
    ['ct', ['1.2.840.1']],
    ['ANA', ['1.2.840.1']],
    // No patient name: still found by the description.
    ['pelvis', ['1.2.840.2']],
    ['840.3', ['1.2.840.3']],
    ['lima', ['1.2.840.3']],
    ['watch', []],
  ])('%j finds %j', (search, uids) => {
    expect(searchSeries(items, search).map((i) => i.uid)).toEqual(uids);
  });
});

describe('paging', () => {
  const items = Array.from({ length: 23 }, (_, i) => i + 1);
  it.each([
    [1, 10, [1, 10]],
    [3, 10, [21, 23]],
    [4, 10, []],
    [1, 25, [1, 23]],
  ])('page %d of %d', (page, size, [first, last]) => {
    const cut = pageOf(items, page, size);
    expect(cut.length === 0 ? [] : [cut[0], cut.at(-1)]).toEqual(first === undefined ? [] : [first, last]);
  });
});

describe('sorting', () => {
  it('cycles ascending, descending, reply order; another column starts ascending', () => {
    let sort: Sort | null = null;
    const seen: (string | null)[] = [];
    for (const column of ['state', 'state', 'state', 'state', 'source'] as const) {
      sort = nextSort(sort, column);
      seen.push(sort && `${sort.column} ${sort.direction}`);
    }
    expect(seen).toEqual(['state ASC', 'state DESC', null, 'state ASC', 'source ASC']);
  });

  it.each([
    ['b', 'a', 1],
    ['a', 'B', -1],
    ['9 files', '10 files', -1],
    ['2.25.9', '2.25.10', -1],
    ['x9', 'x10', 1],
    ['Ábaco', 'Bola', -1],
  ])('%j against %j', (a, b, sign) => {
    expect(Math.sign(compareText(a, b))).toBe(sign);
  });

  const row = (key: string, fields: Partial<SeriesRow>): SeriesRow => ({
    key, uid: key, modality: '-', description: '-', patient: '-', state: '-', instanceCount: null, updated: '-', source: '-', ...fields,
  });
  const rows = [
    row('a', { instanceCount: 100, state: 'UPLOAD_FAILED', patient: 'Zé' }),
    row('b', { instanceCount: 9, state: 'AUTH_REQUIRED', patient: 'ana' }),
    row('c', { instanceCount: null, state: 'DELIVERED', patient: 'Ana' }),
    row('d', { instanceCount: 9, state: 'DELIVERED', patient: 'bruno' }),
  ];

  it.each<[Sort | null, string[]]>([
    [null, ['a', 'b', 'c', 'd']],
    // Numerically, rows without a count first; ties keep the reply's order.
    [{ column: 'instanceCount', direction: 'ASC' }, ['c', 'b', 'd', 'a']],
    [{ column: 'instanceCount', direction: 'DESC' }, ['a', 'b', 'd', 'c']],
    [{ column: 'state', direction: 'ASC' }, ['b', 'c', 'd', 'a']],
    [{ column: 'patient', direction: 'ASC' }, ['b', 'c', 'd', 'a']],
  ])('%j', (sort, keys) => {
    expect(sortRows(rows, sort).map((r) => r.key)).toEqual(keys);
  });
});
