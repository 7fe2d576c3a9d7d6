import { describe, expect, it } from 'vitest';
import { localDateTime, readStartReply } from './deviceFlow';

describe('start reply', () => {
  const page = 'https://idp.example/realms/velumo/device';
  it.each<[string, Record<string, unknown>, string[]]>([
    ['two web addresses', { verification_uri: page, verification_uri_complete: `${page}?user_code=AB` }, []],
    ['upper-case schemes, plain http', { verification_uri: 'HTTP://idp.lan/device', verification_uri_complete: 'Https://idp.lan/d' }, []],
    ['a script address', { verification_uri: 'javascript:alert(1)//', verification_uri_complete: page }, ['verification_uri']],
    ['a file address', { verification_uri: page, verification_uri_complete: 'file:///etc/passwd' }, ['verification_uri_complete']],
    ['another program\'s scheme', { verification_uri: 'ssh://idp.lan', verification_uri_complete: 'velumo://localhost/' }, ['verification_uri', 'verification_uri_complete']],
    ['a scheme not at the start', { verification_uri: ' https://idp.lan', verification_uri_complete: 'see https://idp.lan' }, ['verification_uri', 'verification_uri_complete']],
  ])('%s', (_name, addresses, unusable) => {
    const read = readStartReply({ user_code: 'WDJB-MJHT', ...addresses });
    expect(read.ok ? [] : read.missing).toEqual(unusable);
  });
});

describe('expiry in local time', () => {
  it.each<[string, string, string]>([
    ['whole seconds, UTC', '2030-01-02T03:04:05Z', new Date(Date.UTC(2030, 0, 2, 3, 4, 5)).toLocaleString()],
    ['microseconds', '2030-01-02T03:04:05.987654Z', new Date(Date.UTC(2030, 0, 2, 3, 4, 5, 987)).toLocaleString()],
    ['an offset without a colon', '2030-01-02T03:04:05+0300', new Date(Date.UTC(2030, 0, 2, 0, 4, 5)).toLocaleString()],
    ['an offset with a colon', '2030-01-02T03:04:05-03:00', new Date(Date.UTC(2030, 0, 2, 6, 4, 5)).toLocaleString()],
    ['not a date-time', 'in eight hours', 'in eight hours'],
    ['an impossible date', '2030-13-45T99:00:00Z', '2030-13-45T99:00:00Z'],
  ])('%s', (_name, text, shown) => {
    expect(localDateTime(text)).toBe(shown);
  });
});
