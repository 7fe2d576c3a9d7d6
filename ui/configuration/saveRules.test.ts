import { describe, expect, it } from 'vitest';
import { saveRefusal, type SaveRefusal } from './saveRules';
import type { ScuDestination, ServiceConfig, WatchFolder } from './serviceConfig';

function config(change: (c: ServiceConfig) => void = () => {}): ServiceConfig {
  const c: ServiceConfig = {
    inputs: { watch_folders: [{ path: '/in', enabled: true }] },
    outputs: { dicom_scu: [{ name: 'TPS', ae_title: 'TPS', host: '10.0.0.1', port: 104, enabled: true }] },
    cloud: { api_base_url: '', upload_endpoint: '' },
    auth: { keycloak_url: '', realm: '', client_id: '' },
    behavior: { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 },
  };
  change(c);
  return c;
}
const folder = (path: string): WatchFolder => ({ path, enabled: true });
const destination = (d: Partial<ScuDestination>): ScuDestination => ({ ae_title: 'A', host: 'h', ...d });

describe('save rules', () => {
  it.each<[string, ServiceConfig, SaveRefusal | null]>([
    ['a complete document passes', config(), null],
    ['blank SCU fields of an empty list, no folders: passes', config((c) => ((c.inputs.watch_folders = []), (c.outputs.dicom_scu = []))), null],
    ['the second of two folders has a path of spaces', config((c) => c.inputs.watch_folders.push(folder('   '))), { rule: 'emptyPath', n: 2 }],
    [
      'a switched-off folder counts too, and folders come before everything else',
      config((c) => {
        c.inputs.watch_folders = [{ path: '', enabled: false }];
        c.outputs.dicom_scu = [destination({ host: '' })];
      }),
      { rule: 'emptyPath', n: 1 },
    ],
    ['mode absent, output folder enabled with an empty path', config((c) => (c.outputs.folder = { path: '', enabled: true })), { rule: 'outputPath' }],
    ['mode folder_only, output path of spaces', config((c) => ((c.outputs.mode = 'folder_only'), (c.outputs.folder = { path: '  ', enabled: true }))), { rule: 'outputPath' }],
    ['mode tps_only: the same folder passes', config((c) => ((c.outputs.mode = 'tps_only'), (c.outputs.folder = { path: '', enabled: true }))), null],
    ['a switched-off output folder with an empty path passes', config((c) => (c.outputs.folder = { path: '', enabled: false })), null],
    ['a disabled destination with an empty host', config((c) => c.outputs.dicom_scu.push(destination({ host: '', enabled: false }))), { rule: 'scuHost', n: 2 }],
    ['host and AE title both empty: the host message', config((c) => (c.outputs.dicom_scu = [destination({ host: ' ', ae_title: '' })])), { rule: 'scuHost', n: 1 }],
    ['an empty AE title, whatever the mode', config((c) => ((c.outputs.mode = 'folder_only'), (c.outputs.dicom_scu = [destination({ ae_title: '  ' })]))), { rule: 'scuAet', n: 1 }],
    [
      'one destination is checked whole before the next',
      config((c) => (c.outputs.dicom_scu = [destination({ ae_title: '' }), destination({ host: '' })])),
      { rule: 'scuAet', n: 1 },
    ],
    // Values their fields mark invalid are not sent.
    ['an SCP port above 65535', config((c) => (c.inputs.dicom_scp = { enabled: true, port: 65536, allowlist: [], ip_allowlist: [] })), { rule: 'scpPort' }],
    ['a switched-off SCP with port 0 passes (its field is disabled and unmarked)', config((c) => (c.inputs.dicom_scp = { enabled: false, port: 0, allowlist: [], ip_allowlist: [] })), null],
    ['a destination port of 0 (an emptied field)', config((c) => c.outputs.dicom_scu.push(destination({ port: 0 }))), { rule: 'scuPort', n: 2 }],
    ['a port of 65535 passes', config((c) => (c.outputs.dicom_scu[0]!.port = 65535)), null],
    [
      'a behaviour value below its range',
      config((c) => (c.behavior.poll_interval_secs = 4)),
      { rule: 'range', label: 'config.pollIntervalLabel', min: 5, max: 600 },
    ],
    ['a retry window of 59', config((c) => (c.delivery = { retry_window_secs: 59 })), { rule: 'range', label: 'config.deliveryRetryWindowLabel', min: 60, max: 2592000 }],
    ['a sync interval above its range', config((c) => (c.sync = { poll_interval_secs: 3601 })), { rule: 'range', label: 'config.syncPollIntervalLabel', min: 30, max: 3600 }],
    ['absent sync and delivery show in-range defaults and pass', config((c) => ((c.sync = null), (c.delivery = {}))), null],
    ['a fraction inside the range passes', config((c) => (c.behavior.series_idle_timeout_seconds = 12.5)), null],
    ['the rules of the entries come before the ranges', config((c) => ((c.behavior.poll_interval_secs = 0), (c.outputs.dicom_scu[0]!.host = ''))), { rule: 'scuHost', n: 1 }],
  ])('%s', (_name, document, refusal) => {
    expect(saveRefusal(document)).toStrictEqual(refusal);
  });
});
