#!/usr/bin/env node
// Prints every file of the built UI (dist/) with its raw size and its Brotli
// size at quality 11, the form in which the host embeds it, and the totals.
// Exits with status 1 when the Brotli total is above the budget, so that a
// change cannot grow what the program carries unnoticed (`make test` runs it).
// Usage: npm run build && node bench/bundle-size.mjs [dist-folder]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

/** The most the three embedded files may take, Brotli-compressed. */
const BUDGET_BYTES = 190 * 1024;

const root = fileURLToPath(new URL('..', import.meta.url));
const dist = resolve(process.argv[2] ?? join(root, 'dist'));

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

function brotliSize(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

let files;
try {
  if (!statSync(dist).isDirectory()) throw new Error('not a folder');
  files = filesUnder(dist).sort();
} catch {
  console.error(`No built UI at ${dist}; run "npm run build" first.`);
  process.exit(1);
}

const rows = files.map((path) => {
  const bytes = readFileSync(path);
  return { name: relative(dist, path), raw: bytes.length, brotli: brotliSize(bytes) };
});
const total = rows.reduce((sum, r) => ({ raw: sum.raw + r.raw, brotli: sum.brotli + r.brotli }), { raw: 0, brotli: 0 });

const width = Math.max(5, ...rows.map((r) => r.name.length));
const line = (name, raw, brotli) => `${name.padEnd(width)}  ${raw.padStart(12)}  ${brotli.padStart(12)}`;
console.log(line('file', 'raw', 'brotli q11'));
for (const r of rows) console.log(line(r.name, `${r.raw} B`, `${r.brotli} B`));
console.log(line('total', `${total.raw} B`, `${total.brotli} B`));
console.log(line('', kb(total.raw), kb(total.brotli)));
console.log(`files: ${rows.length}`);
if (total.brotli > BUDGET_BYTES) {
  console.error(`Over budget: ${kb(total.brotli)} Brotli is above ${kb(BUDGET_BYTES)}.`);
  process.exit(1);
}
console.log(`Within budget: ${kb(total.brotli)} Brotli of ${kb(BUDGET_BYTES)}.`);
