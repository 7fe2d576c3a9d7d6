// Families of design-system styles for features this interface never renders: the AI label,
// slug and decorator variants, skeleton placeholders, checkboxes (the data table brings them
// for row selection), fluid forms, expandable tiles and expandable table rows. The build drops
// every selector that names one of them; a browser test checks that no page carries such a
// class, so a page that starts using one of these features finds out at once.
export const UNUSED_STYLE_FAMILIES = [
  /ai-label/,
  /slug/,
  // The table header's inner decorator box is always drawn, empty; its rules stay.
  /decorator(?!-inner)/,
  /skeleton/,
  /checkbox/,
  /fluid/,
  /tile--expandable|tile__chevron|tile-content__(above|below)-the-fold/,
  /table-expand|expandable-row|parent-row|child-row/,
];
