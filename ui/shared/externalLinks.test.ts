import { afterEach, describe, expect, it, vi } from 'vitest';
import { apiBaseUrlOf, externalUrl, openExternal } from './externalLinks';

describe('external link URL', () => {
  it.each<[string, unknown, string | null]>([
    ['plain https base', 'https://portal.example.com', 'https://portal.example.com/protocols'],
    ['plain http base', 'http://10.0.0.5:8080', 'http://10.0.0.5:8080/protocols'],
    ['blanks, upper-case scheme, trailing slashes', '  HTTPS://Portal.Example.com///  ', 'HTTPS://Portal.Example.com/protocols'],
    ['a path on the base is kept', 'https://x.example/api/v1/', 'https://x.example/api/v1/protocols'],
    ['tab and line feed around it', '\thttps://x.example\n', 'https://x.example/protocols'],
    ['absent', undefined, null],
    ['null', null, null],
    ['empty', '', null],
    ['only blanks', '   ', null],
    ['bare https:// (becomes "https:")', 'https://', null],
    ['no scheme', 'portal.example.com', null],
    ['another scheme', 'ftp://portal.example.com', null],
    ['a script address', 'javascript:alert(1)//', null],
    ['scheme not at the start', 'see https://x.example', null],
    ['not a text', 42, null],
  ])('%s', (_name, base, expected) => {
    expect(externalUrl(base, '/protocols')).toBe(expected);
  });

  it('appends each link its own path', () => {
    expect(externalUrl('https://x.example/', '/settings')).toBe('https://x.example/settings');
  });
});

describe('api base of a configuration document', () => {
  it.each<[string, unknown, unknown]>([
    ['no document', null, null],
    ['not an object', 'oops', null],
    ['no cloud section', {}, null],
    ['cloud null', { cloud: null }, null],
    ['field missing', { cloud: {} }, null],
    ['field null', { cloud: { api_base_url: null } }, null],
    ['field set', { cloud: { api_base_url: 'https://x' } }, 'https://x'],
  ])('%s', (_name, config, expected) => {
    expect(apiBaseUrlOf(config)).toBe(expected);
  });
});

describe('opening an address in the browser', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, boolean]>([
    ['https://idp.example/device?user_code=AB', true],
    ['HTTP://portal.lan/protocols', true],
    ['javascript:alert(1)//', false],
    ['file:///etc/passwd', false],
    ['velumo://localhost/#/', false],
    ['', false],
  ])('%s: opened %s', (url, opened) => {
    const open = vi.fn(() => null);
    vi.stubGlobal('open', open);
    openExternal(url);
    expect(open.mock.calls).toEqual(opened ? [[url, '_blank', 'noopener,noreferrer']] : []);
  });
});
