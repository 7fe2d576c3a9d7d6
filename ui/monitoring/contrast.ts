// Keeping fixed colours readable. The state and tile colours are the same in
// both themes; where one falls under the contrast its text size needs on a
// theme's surface, something around the text carries the contrast instead:
// a thin outline for the tiles' large figures, a small backing for short labels.

function channel(hex: string, at: number): number {
  const c = Number.parseInt(hex.slice(at, at + 2), 16) / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** Relative luminance of "#rrggbb" (WCAG 2.1). */
export function luminance(hex: string): number {
  return 0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5);
}

export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** The tile backgrounds of the two themes (first layer). */
const TILE_LIGHT = '#f4f4f4';
const TILE_DARK = '#262626';
const LARGE_TEXT_MINIMUM = 3;

/** Style classes that give `color` its halo in the themes where it needs one. */
export function haloClasses(color: string): string {
  const classes = [];
  if (contrastRatio(color, TILE_LIGHT) < LARGE_TEXT_MINIMUM) classes.push('halo-in-light');
  if (contrastRatio(color, TILE_DARK) < LARGE_TEXT_MINIMUM) classes.push('halo-in-dark');
  return classes.join(' ');
}

/**
 * The backing of small text in a fixed colour: black or white, whichever
 * sets it off more. Every state colour reaches 4.5:1 on one of the two.
 */
export function chipBackground(color: string): string {
  return contrastRatio(color, '#000000') >= contrastRatio(color, '#ffffff') ? '#000000' : '#ffffff';
}
