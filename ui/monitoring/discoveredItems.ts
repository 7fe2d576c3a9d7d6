// Reading the agent's cache of discovered RTSTRUCTs.
import { readList, readObject, readText } from '../client/read';
import { idKey, uniqueKeys } from '../shared/listKeys';

/** Shown for a missing identifying value, in every language. */
export const MISSING = '—';

export interface DiscoveredItem {
  /** Unique among the rows of one reply. */
  key: string;
  /** What a delivery names; null when the reply has none, and then the item cannot be delivered. */
  seriesUid: string | null;
  patientId: string;
  patientName: string;
  accession: string;
  studyDate: string;
  /** Empty when absent: it has no stand-in. */
  studyUid: string;
  updatedAt: unknown;
}

// An empty text stays empty; absent, null or anything but a text is the dash.
const orDash = (value: unknown) => readText(value) ?? MISSING;

export function readDiscoveredItems(reply: unknown): DiscoveredItem[] {
  const items = readList(readObject(reply).items).map(readObject);
  const keys = uniqueKeys(items.map((item) => idKey(item.id)));
  return items.map((item, index) => ({
    key: keys[index]!,
    seriesUid: readText(item.series_uid) || null,
    patientId: orDash(item.patient_id),
    patientName: orDash(item.patient_name),
    accession: orDash(item.accession_number),
    studyDate: orDash(item.study_date),
    studyUid: readText(item.study_uid) ?? '',
    updatedAt: item.updated_at,
  }));
}
