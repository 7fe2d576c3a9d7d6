// The web view keeps memory for every distinct id value it has styled, for as long as the
// window lives; a page that names its elements afresh on every visit grows with every visit.
// So what the pages name themselves is named by place, and the design system's parts get ids
// that are reused once their owner is gone (the build's id hook): every id comes back the same
// when a page is visited again.
import { fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONFIG as BASE_CONFIG } from './agentReplies';
import { installFakeAgent, type FakeAgent } from './fakeAgent';
import { renderRoute } from './renderRoute';
import { advance } from './timers';

vi.setConfig({ testTimeout: 30_000 });

const SERIES = [
  { series_uid: '2.25.1', state: 'UPLOAD_FAILED', modality: 'CT', description: 'Thorax planning', patient_name: 'Ana Souza', instance_count: 3, updated_at: '2024-05-01T12:00:00Z', source: 'watch:/in' },
  { series_uid: '2.25.2', state: 'DELIVERED', modality: 'MR', description: 'Pelvis T2', patient_name: 'Bruno Lima', instance_count: 40, updated_at: '2024-05-01T13:00:00Z', source: 'scp:CT_SIM01' },
];
const DETAIL = {
  ...SERIES[0],
  instances: [{ id: 1, sop_uid: '2.25.1.1', file_size: 1280, ingested_at: '2024-05-01T12:00:01Z' }],
  deliveries: [
    { id: 1, delivery_type: 'folder', destination: '/out', sop_uid: '2.25.9.1', status: 'failed', started_at: '2024-05-01T12:10:00Z' },
    { id: 2, delivery_type: 'dicom', destination: 'TPS', sop_uid: '2.25.9.1', status: 'done', started_at: '2024-05-01T12:11:00Z' },
  ],
};
// A second destination, switched off, so the settings summary names more than one tag.
const CONFIG = {
  ...BASE_CONFIG,
  outputs: {
    ...BASE_CONFIG.outputs,
    dicom_scu: [
      ...BASE_CONFIG.outputs.dicom_scu,
      { name: 'Archive', ae_title: 'ARCH', host: '10.0.0.6', port: 104, calling_aet: null, enabled: false },
    ],
  },
};

function answeringAgent(): FakeAgent {
  return installFakeAgent()
    .on('GET', '/status/summary', { total: 2, by_state: { UPLOAD_FAILED: 1, DELIVERED: 1 }, errors_24h: 1 })
    .on('GET', '/series', { items: SERIES })
    .on('GET', '/series/2.25.1', DETAIL)
    .on('GET', '/discovered', { items: [{ series_uid: '2.25.900', patient_id: 'P-900', patient_name: 'Elisa Prado', study_uid: '1.2.840.900' }] })
    .on('GET', '/config', CONFIG)
    .on('GET', '/auth/status', { authenticated: true, email: 'ana.souza@hospital.example', hospital_id: 'HSC-0417', expires_at: '2030-01-02T03:04:05Z' })
    .on('GET', '/logs/tail', { entries: [{ timestamp: '2024-05-01T12:34:56Z', level: 'ERROR', target: 'velumo::upload', message: 'Upload failed' }] });
}

const idsInDocument = () => [...document.querySelectorAll('[id]')].map((element) => element.id);

describe('element ids when pages are visited again', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    window.location.hash = '';
  });

  it('come back the same on every page, its detail panel and its dialog', async () => {
    const { go } = renderRoute('/', { agent: answeringAgent() });
    // One round through the pages; returns every id seen on the way, the ids each step showed.
    const round = async () => {
      const seen: string[][] = [];
      const look = async () => {
        await advance(0);
        seen.push(idsInDocument());
      };
      await go('/');
      await advance(0);
      await look();
      fireEvent.click(screen.getByRole('button', { name: /Thorax planning/ }));
      await look();
      await go('/discovered');
      await advance(0);
      fireEvent.click(screen.getAllByRole('button', { name: /Entregar|Deliver/ })[0]!);
      await look();
      for (const path of ['/configuration', '/auth', '/logs', '/diagnostics', '/settings']) {
        await go(path);
        await advance(0);
        await look();
      }
      return seen;
    };

    const first = await round();
    const second = await round();
    // The fixture reaches the parts that name things: the tags of the detail panel and of the
    // settings summary, the header's tags, the pager.
    expect(second.flat()).toEqual(expect.arrayContaining([
      'detail-state-tag', 'detail-delivery-1-status', 'settings-destination-1-enabled', 'account-tag', 'connection-tag', 'cds-pagination-select-series-pagination',
    ]));
    second.forEach((ids, step) => expect(new Set(ids).size, `step ${step}: ${ids.join(' ')}`).toBe(ids.length));
    const before = new Set(first.flat());
    const fresh = [...new Set(second.flat())].filter((id) => !before.has(id));
    expect(fresh).toEqual([]);
  });
});
