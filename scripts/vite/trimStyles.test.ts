import { describe, expect, it } from 'vitest';
import { trimStyles } from './trimStyles';

const families = [/slug/, /skeleton/];

describe('trimStyles', () => {
  it('drops the selectors of unused families, keeps the rest of their rules and leaves no empty block', () => {
    const css =
      '.a,.b .cds--slug{color:red}' +
      '.zebra tr:not(.cds--slug):nth-child(2n){background:#eee}' +
      '.cds--skeleton{opacity:.5}' +
      '@media (width>=42rem){.cds--slug{margin:0}}' +
      '@media print{.a{color:#000}}' +
      '@keyframes cds--skeleton{0%{opacity:.3}to{opacity:1}}';
    expect(trimStyles(css, '', families)).toBe(
      '.a{color:red}.zebra tr:not(.cds--slug):nth-child(2n){background:#eee}@media print{.a{color:#000}}@keyframes cds--skeleton{0%{opacity:.3}to{opacity:1}}',
    );
  });

  it('keeps the theme tokens a style or a script reads, also through another token, and drops the others', () => {
    const css =
      '.cds--white{--cds-text:#161616;--cds-layer:var(--cds-layer-01);--cds-layer-01:#f4f4f4;' +
      '--cds-chat-bubble:#fff;--cds-chat-shell:var(--cds-chat-avatar);--cds-chat-avatar:#000;--cds-popover-offset:0}' +
      '.cds--g100{--cds-text:#f4f4f4;--cds-chat-bubble:#262626}' +
      '.page{color:var(--cds-text,#161616);background:var(--cds-layer)}';
    const script = 'n=e.getPropertyValue(`--${p}-popover-offset`)';
    expect(trimStyles(css, script, families)).toBe(
      '.cds--white{--cds-text:#161616;--cds-layer:var(--cds-layer-01);--cds-layer-01:#f4f4f4;--cds-popover-offset:0}' +
        '.cds--g100{--cds-text:#f4f4f4}' +
        '.page{color:var(--cds-text,#161616);background:var(--cds-layer)}',
    );
  });
});
