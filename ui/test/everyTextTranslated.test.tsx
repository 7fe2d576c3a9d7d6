// Every route, in every state a test can reach, drawn in a test-only language
// whose texts are the English ones between markers: any text on screen (or in a
// message box) that is neither such a text, nor data from the agent's replies,
// nor one of the few texts fixed in English, was not looked up and would stay
// English in the pt-BR interface.
import { fireEvent, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DETAIL_PANEL_ID } from '../monitoring/SeriesDetailPanel';
import { allStates, stateLabel } from '../monitoring/seriesState';
import { LEVEL_FILTERS } from '../support/logEntries';
import { CONFIG } from './agentReplies';
import { installFakeAgent, reply, type FakeAgent } from './fakeAgent';
import { pseudo as p, recordReplyData, switchToPseudoLocale, untranslatedTexts } from './pseudoLocale';
import { renderRoute } from './renderRoute';
import { advance } from './timers';

vi.setConfig({ testTimeout: 30_000 });

/** Texts fixed in English in every language; everything else on screen is looked up or is data. */
const FIXED_ENGLISH: readonly (string | RegExp)[] = [
  ...allStates.map(stateLabel),
  ...LEVEL_FILTERS.filter((level) => level !== 'ALL'),
  'Rescan',
  'total',
  /Connected v/,
  // The detail panel's message box, and the settings summary's unit of seconds.
  'Retry queued',
  /(?<=\d)s\b/,
  // The request's own message for a refusal without a text.
  /HTTP \d{3}/,
  // The header's product name and the frame's accessible labels.
  'Halvik',
  'Velumo Desktop',
  'Velumo',
  'Side navigation',
  // The design system's own labels.
  'close notification',
  'Clear search input',
  'Copy to clipboard',
  'Copied!',
  'Close',
  'Increment number',
  'Decrement number',
  'Scroll left',
  'Scroll right',
  /Click to sort rows by\s+header in (ascending|descending) order/,
  /(Press delete to remove|Remove)\s+tab/,
];

/** Parts of the page whose every text is fixed English: the series detail panel and the table's pager. */
const ENGLISH_REGIONS = [`#${DETAIL_PANEL_ID}`, '.cds--pagination'];

// ---- what the agent answers ------------------------------------------------------------------

const SERIES = [
  { series_uid: '2.25.1', state: 'UPLOAD_FAILED', modality: 'CT', description: 'Thorax planning', patient_name: 'Ana Souza', instance_count: 3, updated_at: '2024-05-01T12:00:00Z', source: 'watch:/in' },
  { series_uid: '2.25.2', state: 'DELIVERED', modality: 'MR', description: 'Pelvis T2', patient_name: 'Bruno Lima', instance_count: 40, updated_at: '2024-05-01T13:00:00Z', source: 'scp:CT_SIM01' },
  { series_uid: '2.25.3', state: 'ARCHIVED', modality: null, description: null, patient_name: null, updated_at: '', source: 'scp:MR' },
];
const DETAIL = {
  ...SERIES[0],
  study_uid: '1.2.840.1',
  study_date: '20240501',
  total_bytes: 1_572_864,
  error_message: 'Upload rejected by the cloud: 413',
  instances: [{ id: 1, sop_uid: '2.25.1.1', file_size: 1280, ingested_at: '2024-05-01T12:00:01Z' }],
  deliveries: [{ id: 1, delivery_type: 'folder', destination: '/out', sop_uid: '2.25.9.123456789012345', status: 'failed', started_at: '2024-05-01T12:10:00Z' }],
};
const SUMMARY = { total: 3, by_state: { UPLOAD_FAILED: 1, DELIVERED: 1, ARCHIVED: 1 }, errors_24h: 2, is_paused: true };
const DISCOVERED = {
  items: [
    { series_uid: '2.25.900', patient_id: 'P-900', patient_name: 'Elisa Prado', accession_number: 'ACC900', study_date: '20240301', study_uid: '1.2.840.900', updated_at: '2024-03-01T10:00:00Z' },
    { series_uid: '2.25.901', patient_name: null },
  ],
};
const NOTHING_CONFIGURED = { ...CONFIG, inputs: { watch_folders: [] }, outputs: { dicom_scu: [], mode: 'tps_only' } };
const SIGNED_IN = { authenticated: true, email: 'ana.souza@hospital.example', hospital_id: 'HSC-0417', expires_at: '2030-01-02T03:04:05Z' };
const START = {
  user_code: 'WDJB-MJHT',
  verification_uri: 'https://id.example/device',
  verification_uri_complete: 'https://id.example/device?user_code=WDJB-MJHT',
};
const LOGS = {
  entries: [
    { timestamp: '2024-05-01T12:34:56.789123Z', level: 'ERROR', target: 'velumo::upload', message: 'Upload failed: 413' },
    { timestamp: '2024-05-01T12:35:00Z', level: 'INFO', target: 'velumo::watch', message: 'Watching /in/ct' },
  ],
};

function answeringAgent(): FakeAgent {
  return installFakeAgent()
    .on('GET', '/status/summary', SUMMARY)
    .on('GET', '/series', { items: SERIES })
    .on('GET', '/series/2.25.1', DETAIL)
    .on('GET', '/discovered', DISCOVERED)
    .on('GET', '/config', CONFIG)
    .on('GET', '/auth/status', { authenticated: false, email: null, hospital_id: null, expires_at: null })
    .on('GET', '/auth/device/status', { status: 'PENDING' })
    .on('POST', '/auth/device/start', START)
    .on('GET', '/logs/tail', LOGS);
}

// ---- what the operator does ------------------------------------------------------------------

const never = () => new Promise(() => {});
const pending = (...routes: string[]) => (agent: FakeAgent) => {
  for (const route of routes) agent.on(route.split(' ')[0]!, route.split(' ')[1]!, never);
};
const answer = (route: string, value: unknown) => (agent: FakeAgent) => {
  agent.on(route.split(' ')[0]!, route.split(' ')[1]!, value);
};
const unreachable = (agent: FakeAgent) => {
  agent.reachable = false;
};

async function press(name: string) {
  // The configuration page builds every tab at once; a hidden one's buttons count too.
  fireEvent.click(screen.getAllByRole('button', { name, hidden: true })[0]!);
  await advance(0);
}
const click = (...names: string[]) => async () => {
  for (const name of names) await press(name);
};
const edit = (id: string, value: string, ...then: string[]) => async () => {
  fireEvent.change(document.getElementById(id)!, { target: { value } });
  await advance(0);
  await click(...then)();
};

// ---- the states ------------------------------------------------------------------------------

type State = [name: string, route: string, arrange: ((agent: FakeAgent) => void) | null, act: (() => Promise<void>) | null, shows: string];

const STATES: State[] = [
  // The frame
  ['an unknown address', '/nowhere', null, null, 'Velumo'],
  ['the header signed in', '/logs', answer('GET /auth/status', SIGNED_IN), null, 'ana.souza@hospital.example'],
  ['the header with a refused log-out', '/logs', answer('POST /auth/logout', reply(503, 'Agent busy')), click(p('auth.logout')), 'Agent busy'],
  // Dashboard
  ['the dashboard loading', '/', pending('GET /status/summary', 'GET /series'), null, p('common.loading')],
  ['the dashboard with data, paused', '/', null, null, p('dashboard.paused')],
  ['the dashboard empty', '/', (a) => a.on('GET', '/status/summary', { total: 0, by_state: {}, errors_24h: 0 }).on('GET', '/series', { items: [] }), null, p('dashboard.totalSeries')],
  ['the dashboard without an agent', '/', unreachable, null, 'Load failed'],
  ['a refused rescan', '/', answer('POST /actions/rescan', reply(503, 'Watch folder offline')), click('Rescan'), 'Watch folder offline'],
  ['a refused resume', '/', answer('POST /actions/resume', reply(409, 'Pipeline busy')), click(p('common.enable')), 'Pipeline busy'],
  ['a refused bulk retry', '/', answer('POST /actions/retry-failed', reply(503, 'Cloud unreachable')), click(p('series.retryFailed')), 'Cloud unreachable'],
  ['a bulk retry done', '/', answer('POST /actions/retry-failed', { ok: true, retried_count: 2 }), click(p('series.retryFailed')), p('series.retryQueued')],
  ['the detail of a failed series', '/', null, click('Thorax planning'), 'Upload rejected by the cloud: 413'],
  ['the detail loading', '/', pending('GET /series/2.25.1'), click('Thorax planning'), 'Loading...'],
  ['the detail refused', '/', answer('GET /series/2.25.1', reply(500, 'Series store locked')), click('Thorax planning'), 'Series store locked'],
  ['a refused retry in the detail', '/', answer('POST /actions/retry/2.25.1', reply(409, 'Series is busy')), click('Thorax planning', 'Retry This Series'), 'Series is busy'],
  ['a retry done in the detail', '/', answer('POST /actions/retry/2.25.1', { ok: true }), click('Thorax planning', 'Retry This Series'), 'Retry queued'],
  // Discovered RTSTRUCTs
  ['the discovered list loading', '/discovered', pending('GET /discovered'), null, p('discovered.title')],
  ['the discovered list', '/discovered', null, null, 'Elisa Prado'],
  ['the discovered list empty', '/discovered', answer('GET /discovered', { items: [] }), null, p('discovered.none')],
  ['the discovered list refused', '/discovered', answer('GET /discovered', reply(500, 'Cloud sync failed')), null, 'Cloud sync failed'],
  ['the delivery dialog', '/discovered', null, click(p('discovered.deliver')), p('discovered.confirmBody')],
  ['a refused delivery', '/discovered', answer('POST /actions/deliver-discovered/2.25.900', reply(409, 'TPS offline')), click(p('discovered.deliver'), p('discovered.confirmDeliver')), 'TPS offline'],
  ['a delivery queued', '/discovered', answer('POST /actions/deliver-discovered/2.25.900', { ok: true }), click(p('discovered.deliver'), p('discovered.confirmDeliver')), p('discovered.queued')],
  // Configuration
  ['the configuration loading', '/configuration', pending('GET /config'), null, p('config.loading')],
  ['the configuration refused', '/configuration', answer('GET /config', reply(503, 'Agent starting')), null, 'Agent starting'],
  ['a configuration of the wrong shape', '/configuration', answer('GET /config', { ...CONFIG, outputs: 'both' }), null, p('config.loadFailed')],
  ['a configuration that is no object', '/configuration', answer('GET /config', []), null, p('config.notAnObject')],
  ['the configuration', '/configuration', null, null, p('config.configurationTitle')],
  ['a configuration with nothing set up', '/configuration', answer('GET /config', NOTHING_CONFIGURED), null, p('config.noWatchFoldersAdd')],
  ['a save refused by a rule', '/configuration', null, edit('folder-path-0', ' ', p('config.save')), p('config.saveFailed')],
  ['a save refused by the agent', '/configuration', answer('POST /config', reply(400, 'Invalid configuration')), edit('folder-path-0', '/x', p('config.save')), 'Invalid configuration'],
  ['a save the agent did not confirm', '/configuration', answer('POST /config', { saved: 'maybe' }), edit('folder-path-0', '/x', p('config.save')), 'maybe'],
  ['a save done', '/configuration', answer('POST /config', { ok: true }), edit('folder-path-0', '/x', p('config.save')), p('config.saved')],
  ['a reset', '/configuration', null, edit('folder-path-0', '/x', p('config.reset')), p('config.discarded')],
  ['the authentication tab signed in', '/configuration', answer('GET /auth/status', SIGNED_IN), null, 'HSC-0417'],
  ['a sign-in from the authentication tab', '/configuration', null, click(p('config.loginDeviceFlow')), 'WDJB-MJHT'],
  ['an incomplete sign-in reply on the tab', '/configuration', answer('POST /auth/device/start', { user_code: 'X' }), click(p('config.loginDeviceFlow')), 'verification_uri'],
  // Sign-in page
  ['the sign-in page loading', '/auth', pending('GET /auth/status'), null, p('auth.loadingStatus')],
  ['the sign-in page without an agent', '/auth', unreachable, null, p('auth.serviceUnavailable')],
  ['the sign-in page signed out', '/auth', null, null, p('auth.notAuthenticated')],
  ['the sign-in page signed in', '/auth', answer('GET /auth/status', SIGNED_IN), null, 'HSC-0417'],
  ['a sign-in running', '/auth', null, click(p('auth.login')), 'WDJB-MJHT'],
  ['a refused sign-in', '/auth', answer('POST /auth/device/start', reply(409, 'Identity provider not set')), click(p('auth.login')), 'Identity provider not set'],
  ['an incomplete sign-in reply', '/auth', answer('POST /auth/device/start', { user_code: 'X' }), click(p('auth.login')), 'verification_uri'],
  // Logs and diagnostics
  ['the logs loading', '/logs', pending('GET /logs/tail'), null, p('logs.title')],
  ['the logs', '/logs', null, null, 'Upload failed: 413'],
  ['the logs refused', '/logs', answer('GET /logs/tail', reply(500, 'Log file rotated')), null, 'Log file rotated'],
  ['the diagnostics page', '/diagnostics', null, null, p('diagnostics.exportDesc')],
  ['a refused export', '/diagnostics', answer('POST /diagnostics/export', reply(500, 'Disk full')), click(p('diagnostics.exportBtn')), p('diagnostics.exportFailed')],
  ['a refused purge', '/diagnostics', answer('POST /actions/purge-spool', reply(409, 'Spool in use')), click(p('diagnostics.purgeBtn')), 'Spool in use'],
  ['a purge done', '/diagnostics', answer('POST /actions/purge-spool', { ok: true, purged_count: 4 }), click(p('diagnostics.purgeBtn')), p('diagnostics.purgeSuccess', { count: 4 })],
  // Settings summary
  ['the settings loading', '/settings', pending('GET /config'), null, p('config.loading')],
  ['the settings', '/settings', null, null, 'TPS_MAIN'],
  ['the settings refused', '/settings', answer('GET /config', reply(500, 'Config locked')), null, 'Config locked'],
  ['settings of the wrong shape', '/settings', answer('GET /config', { ...CONFIG, behavior: null }), null, p('config.loadFailed')],
];

// ---- the check -------------------------------------------------------------------------------

let restore: () => Promise<void>;
beforeAll(async () => {
  restore = await switchToPseudoLocale();
});
afterAll(async () => {
  await restore();
});

let messages: string[];
beforeEach(() => {
  vi.useFakeTimers();
  messages = [];
  // The host shows these natively; their texts are checked like the page's.
  vi.stubGlobal('alert', (text: string) => void messages.push(text));
  vi.stubGlobal('confirm', (text: string) => messages.push(text) > 0);
  vi.stubGlobal('open', () => null);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('every text in the interface language', () => {
  it.each(STATES)('%s (%s)', async (_name, route, arrange, act, shows) => {
    const agent = answeringAgent();
    const data = recordReplyData();
    arrange?.(agent);
    renderRoute(route, { agent });
    // Every source has answered, and a failing one has given up (the configuration tries five times).
    await advance(0);
    await advance(5000);
    await act?.();
    // A message box waits for the next frame.
    await advance(100);

    expect([document.body.textContent, ...messages].join('\n')).toContain(shows);
    const problems = untranslatedTexts(document.body, messages, { data, fixedEnglish: FIXED_ENGLISH, englishRegions: ENGLISH_REGIONS });
    expect(problems.join('\n')).toBe('');
  });
});
