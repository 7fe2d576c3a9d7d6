import { describe, expect, it } from 'vitest';
import { deliveryPlan } from './deliveryPlan';
import { smallestDocument } from './formHarness';
import type { ServiceConfig } from './serviceConfig';

describe('where a result goes', () => {
  const outputs = (o: Partial<ServiceConfig['outputs']>): ServiceConfig => ({
    ...smallestDocument(),
    outputs: { dicom_scu: [], ...o },
  });
  const folderOn = { path: '/out', enabled: true };
  const scuOn = { ae_title: 'TPS', host: '10.0.0.1', enabled: true };

  it.each<[string, ServiceConfig, [boolean, boolean, string | null]]>([
    ['mode absent, folder and destination usable', outputs({ folder: folderOn, dicom_scu: [scuOn] }), [true, true, null]],
    ['both, nothing configured', outputs({ mode: 'both' }), [false, false, 'noDestination']],
    ['tps_only, folder usable, no destination', outputs({ mode: 'tps_only', folder: folderOn }), [false, false, 'noScu']],
    ['folder_only with the folder off', outputs({ mode: 'folder_only', folder: { ...folderOn, enabled: false }, dicom_scu: [scuOn] }), [false, false, 'noFolder']],
    ['a destination without AE title still counts', outputs({ mode: 'tps_only', dicom_scu: [{ ...scuOn, ae_title: '' }] }), [false, true, null]],
    ['a folder path of spaces is no path', outputs({ folder: { path: '   ', enabled: true } }), [false, false, 'noDestination']],
    ['a switched-off destination or a blank host is not usable', outputs({ dicom_scu: [{ ...scuOn, enabled: false }, { ...scuOn, host: ' ' }] }), [false, false, 'noDestination']],
    ['both with one usable target: no warning', outputs({ mode: 'both', dicom_scu: [scuOn] }), [false, true, null]],
    ['an unknown mode counts as neither', outputs({ mode: 'mirror', folder: folderOn, dicom_scu: [scuOn] }), [false, false, 'noDestination']],
  ])('%s', (_name, config, [folderUsable, scuUsable, warning]) => {
    expect(deliveryPlan(config)).toStrictEqual({ folderUsable, scuUsable, warning });
  });
});
