import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { QrCode } from './QrCode';

/** The dark modules of the drawn symbol, read back from its rectangles (one per run). */
function modulesOf(svg: SVGElement, size: number): boolean[][] {
  const dark = svg.querySelectorAll('path')[1]!.getAttribute('d')!;
  const grid = Array.from({ length: size }, () => Array<boolean>(size).fill(false));
  for (const [, x, y, width] of dark.matchAll(/M(\d+)[ ,](\d+) ?h(\d+)v1H\d+z/g)) {
    for (let i = 0; i < Number(width); i++) grid[Number(y)]![Number(x) + i] = true;
  }
  return grid;
}

// The standard's layout of the first copy of the format information around the top-left
// finder, bit 0 first; unmasked, its top two bits are the level.
const FORMAT_CELLS: [row: number, col: number][] = [
  [0, 8], [1, 8], [2, 8], [3, 8], [4, 8], [5, 8], [7, 8], [8, 8], [8, 7],
  [8, 5], [8, 4], [8, 3], [8, 2], [8, 1], [8, 0],
];
const LEVELS = ['M', 'L', 'H', 'Q'];

function levelOf(modules: boolean[][]): string {
  const bits = FORMAT_CELLS.reduce((acc, [row, col], i) => acc | (Number(modules[row]![col]) << i), 0) ^ 0x5412;
  return LEVELS[bits >> 13]!;
}

describe('QR code', () => {
  // Versions and levels from the standard's capacity tables: the smallest version at level L,
  // then the highest level that still fits that version.
  it.each<[string, string, number, string]>([
    ['alphanumeric text', 'HELLO WORLD', 1, 'Q'],
    ['digits only', '0123456789012345', 1, 'H'],
    ['40 bytes: version 3, raised to M', `https://idp.example/d?user_code=${'x'.repeat(8)}`, 3, 'M'],
    ['a typical address: version 4 stays at L', 'https://id.velumo.example/realms/velumo/device?user_code=WDJB-MJHT', 4, 'L'],
    ['non-ASCII as UTF-8 bytes (57): version 4, raised to M', 'https://idp.são-josé.example/device?user_code=WDJB-MJHT', 4, 'M'],
    ['a long address of 300 bytes: version 11 at L', `https://idp.example/device?c=${'a'.repeat(271)}`, 11, 'L'],
  ])('%s', (_name, text, version, level) => {
    render(<QrCode text={text} size={180} label="Ler Código QR" />);
    const svg = screen.getByRole('img', { name: 'Ler Código QR' }) as unknown as SVGElement;
    const size = 4 * version + 17;
    // No margin of its own: the drawing is exactly the symbol, scaled to 180 pixels.
    expect(svg.getAttribute('viewBox')).toBe(`0 0 ${size} ${size}`);
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['180', '180']);
    expect(svg.querySelector('title')).toBeNull();
    const [light, dark] = svg.querySelectorAll('path');
    expect(light!.getAttribute('d')).toBe(`M0,0 h${size}v${size}H0z`);
    expect([light!.getAttribute('fill'), dark!.getAttribute('fill')]).toEqual(['#FFFFFF', '#000000']);
    for (const path of [light!, dark!]) expect(path.getAttribute('shape-rendering')).toBe('crispEdges');
    expect(levelOf(modulesOf(svg, size))).toBe(level);
  });

  it('a text beyond the largest symbol shows the failure instead of a symbol', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { rerender } = render(<QrCode text={'x'.repeat(2954)} size={180} label="Ler Código QR" />);
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByText('Falha ao gerar o código QR')).toBeInTheDocument();
    // A new text gets a fresh try.
    rerender(<QrCode text="https://idp.example/d" size={180} label="Ler Código QR" />);
    expect(screen.getByRole('img', { name: 'Ler Código QR' })).toBeInTheDocument();
    vi.restoreAllMocks();
  });
});
