// The soak benchmark's arithmetic and picture: a least-squares slope and an SVG of the samples.

/** Slope of the least-squares line through [x, y] points. */
export function leastSquaresSlope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const [x, y] of points) {
    sxy += (x - mx) * (y - my);
    sxx += (x - mx) ** 2;
  }
  return sxx === 0 ? 0 : sxy / sxx;
}

const PANELS = [
  { key: 'pssMB', label: 'tree PSS (MB)', colour: '#0f62fe', digits: 1 },
  { key: 'privateDirtyMB', label: 'tree private dirty memory (MB)', colour: '#da1e28', digits: 1 },
  { key: 'heapMB', label: 'JS heap (MB)', colour: '#198038', digits: 2 },
  { key: 'nodes', label: 'elements', colour: '#8a3ffc', digits: 0 },
];

/** Stacked panels over the minutes, each on its own scale; the warm-up is shaded. */
export function plotSvg(samples, warmup) {
  const width = 720;
  const panelHeight = 150;
  const left = 70;
  const right = 20;
  const top = 48;
  const gap = 40;
  const height = top + PANELS.length * (panelHeight + gap);
  const last = Math.max(1, ...samples.map((s) => s.minute));
  const x = (minute) => left + ((width - left - right) * minute) / last;
  const parts = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" font-family="sans-serif" font-size="11">`,
    `<rect width="${width}" height="${height}" fill="#fff"/>`,
    `<text x="${left}" y="18" font-size="13">Soak: ${samples.length} samples, one a minute (warm-up shaded)</text>`,
  ];
  PANELS.forEach((panel, i) => {
    const y0 = top + i * (panelHeight + gap);
    // A sample may lack a figure (null: not read that minute); the line joins the ones it has.
    const drawn = samples.filter((s) => s[panel.key] !== null);
    const values = drawn.map((s) => s[panel.key]);
    const lo = Math.min(...values);
    const hi = Math.max(...values);
    const span = hi - lo || 1;
    const y = (v) => y0 + panelHeight - (panelHeight * (v - lo)) / span;
    parts.push(
      `<rect x="${x(0)}" y="${y0}" width="${x(Math.min(warmup, last)) - x(0)}" height="${panelHeight}" fill="#f2f2f2"/>`,
      `<rect x="${left}" y="${y0}" width="${width - left - right}" height="${panelHeight}" fill="none" stroke="#8d8d8d"/>`,
      `<text x="${left}" y="${y0 - 6}">${panel.label}</text>`,
      `<text x="${left - 6}" y="${y0 + 10}" text-anchor="end">${hi.toFixed(panel.digits)}</text>`,
      `<text x="${left - 6}" y="${y0 + panelHeight}" text-anchor="end">${lo.toFixed(panel.digits)}</text>`,
      `<polyline fill="none" stroke="${panel.colour}" stroke-width="1.5" points="${drawn
        .map((s) => `${x(s.minute).toFixed(1)},${y(s[panel.key]).toFixed(1)}`).join(' ')}"/>`,
    );
  });
  parts.push(`<text x="${width - right}" y="${height - 12}" text-anchor="end">minutes</text>`, '</svg>');
  return `${parts.join('\n')}\n`;
}
