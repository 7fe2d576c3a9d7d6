// Trims the built style sheet of design-system styles the page can never use: selectors of
// the feature families in unusedStyles.mjs, and theme tokens that no style and no script reads.
import postcss, { type AtRule, type Container, type Rule } from 'postcss';
import { UNUSED_STYLE_FAMILIES } from './unusedStyles.mjs';

/** The classes that carry the two themes' token sets. */
const THEME_SELECTORS = new Set(['.cds--white', '.cds--g100']);

function insideKeyframes(rule: Rule): boolean {
  return rule.parent?.type === 'atrule' && /keyframes$/.test((rule.parent as AtRule).name);
}

function dropEmpty(container: Container): void {
  container.each((node) => {
    if (node.type === 'atrule' && node.nodes) {
      dropEmpty(node);
      if (node.nodes.length === 0) node.remove();
    }
  });
}

/** Custom properties that a `var()` in the sheet names, or whose name (after the prefix) a script holds. */
function tokenInUse(name: string, css: string, scripts: string): boolean {
  return css.includes(`var(${name})`) || css.includes(`var(${name},`) || scripts.includes(name.slice('--cds-'.length));
}

export function trimStyles(css: string, scripts: string, families: readonly RegExp[] = UNUSED_STYLE_FAMILIES): string {
  const root = postcss.parse(css);
  root.walkRules((rule) => {
    if (insideKeyframes(rule)) return;
    // A family named inside :not() asks for its absence, which every element here has.
    const kept = rule.selectors.filter((selector) => {
      const required = selector.replace(/:not\((?:[^()]|\([^()]*\))*\)/g, '');
      return !families.some((family) => family.test(required));
    });
    if (kept.length === 0) rule.remove();
    else if (kept.length < rule.selectors.length) rule.selectors = kept;
  });
  dropEmpty(root);

  const themes: Rule[] = [];
  root.walkRules((rule) => {
    if (THEME_SELECTORS.has(rule.selector)) themes.push(rule);
  });
  // A token read only by a dropped token goes in the next round.
  for (let dropped = true; dropped; ) {
    dropped = false;
    const text = root.toString();
    for (const theme of themes) {
      theme.walkDecls((decl) => {
        if (decl.prop.startsWith('--cds-') && !tokenInUse(decl.prop, text, scripts)) {
          decl.remove();
          dropped = true;
        }
      });
    }
  }
  return root.toString();
}
