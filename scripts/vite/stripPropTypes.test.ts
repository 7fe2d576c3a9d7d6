// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { stripPropTypes } from './stripPropTypes';

describe('stripPropTypes', () => {
  it.each([
    ['a whole statement goes', 'a();\nButton.propTypes = {\n  kind: P.oneOf(["a", "b"])\n};\nb();', 'a();\n\nb();'],
    ['several, and nested braces', 'X.propTypes = { a: { b: 1 } };Y.propTypes = { c: f({}) };z();', 'z();'],
    ['braces inside strings, templates and comments', 'X.propTypes = { a: "}", b: `{${1}`, /* } */ c: 1 // }\n};ok();', 'ok();'],
    ['an escaped quote in a string', "X.propTypes = { a: 'it\\'s }' };ok();", 'ok();'],
    ['reads of propTypes stay', 'const { open, ...rest } = T.propTypes ?? {};', 'const { open, ...rest } = T.propTypes ?? {};'],
    ['an assignment that is not an object stays', 'X.propTypes = shared;', 'X.propTypes = shared;'],
    ['an unclosed object is left as it is', 'X.propTypes = { a: 1', 'X.propTypes = { a: 1'],
  ])('%s', (_name, code, expected) => {
    expect(stripPropTypes(code)).toBe(expected);
  });
});
