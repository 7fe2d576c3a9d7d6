// The allow-lists' text fields: a list shown joined, a typed text read back as a list.

/** The field's text: the list joined with ", ". */
export function joinAllowList(list: readonly string[]): string {
  return list.join(', ');
}

/** Split at commas, each part trimmed, empty parts dropped; order and duplicates stay. */
export function parseAllowList(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}
