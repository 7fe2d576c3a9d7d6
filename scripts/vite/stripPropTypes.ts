// Drops `X.propTypes = { ... };` statements from a module's code. Production
// React never reads propTypes, so the design system's ship as dead weight.
// Only whole object-literal assignments at the start of a statement go;
// anything the scanner cannot close is left as it is.
export function stripPropTypes(code: string): string {
  const head = /(?<=^|[;\n}])[ \t]*[A-Za-z_$][\w$]*\.propTypes = \{/g;
  let out = '';
  let from = 0;
  for (let match = head.exec(code); match; match = head.exec(code)) {
    const start = match.index;
    const end = closingBrace(code, match.index + match[0].length - 1);
    if (end < 0) break;
    let stop = end + 1;
    if (code[stop] === ';') stop++;
    out += code.slice(from, start);
    from = stop;
    head.lastIndex = stop;
  }
  return out + code.slice(from);
}

/** The index of the brace closing the one at `open`, skipping strings and comments; -1 if none. */
function closingBrace(code: string, open: number): number {
  let depth = 0;
  for (let i = open; i < code.length; i++) {
    const c = code[i];
    if (c === '"' || c === "'" || c === '`') {
      for (i++; i < code.length && code[i] !== c; i++) if (code[i] === '\\') i++;
    } else if (c === '/' && code[i + 1] === '*') {
      i = code.indexOf('*/', i + 2);
      if (i < 0) return -1;
      i++;
    } else if (c === '/' && code[i + 1] === '/') {
      i = code.indexOf('\n', i);
      if (i < 0) return -1;
    } else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) return i;
  }
  return -1;
}

