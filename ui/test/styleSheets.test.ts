// @vitest-environment node
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const uiRoot = fileURLToPath(new URL('..', import.meta.url));

function styleSheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return styleSheets(full);
    return entry.name.endsWith('.scss') ? [full] : [];
  });
}

/** The interface's own class names in a sheet's selectors (the design system's "cds--" ones aside). */
function ownClasses(source: string): Set<string> {
  const text = source
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\/\/.*$/gm, '')
    // An interpolation is part of a name, not a block.
    .replace(/#\{[^}]*\}/g, '');
  const classes = new Set<string>();
  // A selector is what stands before a block's brace, after the last declaration or brace.
  for (const [, selector] of text.matchAll(/([^{};]+)\{/g)) {
    if (selector!.trim().startsWith('@')) continue;
    for (const [, name] of selector!.matchAll(/\.([a-z][\w-]*)/gi)) {
      if (!name!.startsWith('cds--')) classes.add(name!);
    }
  }
  return classes;
}

describe('style sheets', () => {
  it('reads the class names of selectors, not of declarations or comments', () => {
    const sheet = [
      '// .commented {',
      '.a, .b-c,',
      '.cds--g100 .d:hover {',
      '  margin: 0.5rem;',
      '  &.e { color: red; }',
      '  @include x.f;',
      '}',
      '.box-#{$w} {',
      '@each $w in (1, 2) { .g-#{$w} { margin: 0.5rem } }',
    ].join('\n');
    expect([...ownClasses(sheet)].sort()).toEqual(['a', 'b-c', 'box-', 'd', 'e', 'g-']);
  });

  // Sheets are global: a class styled in two of them gets its look from their load order.
  it('style each class of the interface in one sheet only', () => {
    const owners = new Map<string, string[]>();
    for (const file of styleSheets(uiRoot)) {
      for (const name of ownClasses(readFileSync(file, 'utf8'))) {
        owners.set(name, [...(owners.get(name) ?? []), path.relative(uiRoot, file)]);
      }
    }
    const shared = [...owners].filter(([, files]) => files.length > 1).map(([name, files]) => `.${name}: ${files.join(', ')}`);
    expect(shared).toEqual([]);
  });
});
