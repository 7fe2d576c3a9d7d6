import { Button } from '@carbon/react';
import { Pause, Play, Renew } from '@carbon/icons-react';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { usePauseResume, useRescan } from '../client/actions';
import { readBoolean, readObject } from '../client/read';
import { useSummary } from '../client/sources';
import { ActionError, useActionError } from '../shared/ActionError';
import { SeriesDetailPanel } from './SeriesDetailPanel';
import { SeriesTable } from './SeriesTable';
import { StateChart } from './StateChart';
import { SummaryTiles } from './SummaryTiles';

/** The title row with the pipeline's two controls; the pause control follows a summary source of its own. */
function DashboardHeader() {
  const { t } = useTranslation();
  const { data } = useSummary(5000);
  // Running until a reply says otherwise; a failed poll keeps the last state.
  const paused = readBoolean(readObject(data).is_paused);
  const { pause, resume, loading: switching } = usePauseResume();
  const { rescan, loading: rescanning } = useRescan();
  const rescanError = useActionError();
  const pauseError = useActionError();

  return (
    <>
      <div className="page-header">
        <h2>{t('dashboard.title')}</h2>
        <div className="page-actions">
          <Button kind="ghost" size="sm" renderIcon={Renew} disabled={rescanning} onClick={() => void rescanError.run(rescan)}>
            Rescan
          </Button>
          {/* One button that changes its look, so keyboard focus stays on it when the state flips. */}
          <Button
            kind={paused ? 'primary' : 'danger--ghost'}
            size="sm"
            renderIcon={paused ? Play : Pause}
            disabled={switching}
            onClick={() => void pauseError.run(paused ? resume : pause)}
          >
            {paused ? t('common.enable') : t('common.disable')}
          </Button>
        </div>
      </div>
      {/* Nothing refreshes after these actions (the next poll shows the result); only a failure is shown. */}
      <div className="dashboard-action-errors">
        <ActionError error={rescanError.error} onClose={rescanError.clear} />
        <ActionError error={pauseError.error} onClose={pauseError.clear} />
      </div>
    </>
  );
}

export function DashboardPage() {
  const [selectedUid, setSelectedUid] = useState<string | null>(null);
  // A second click on the selected row closes the panel.
  const toggleSelection = useCallback((uid: string) => setSelectedUid((current) => (current === uid ? null : uid)), []);
  const closeDetail = useCallback(() => setSelectedUid(null), []);

  return (
    <div className="page-content">
      <DashboardHeader />
      <div className="dashboard-top">
        <SummaryTiles />
        <StateChart />
      </div>
      <div className={selectedUid === null ? 'content-area' : 'content-area with-detail'}>
        <SeriesTable selectedUid={selectedUid} onSelect={toggleSelection} />
        {selectedUid !== null && <SeriesDetailPanel seriesUid={selectedUid} onClose={closeDetail} />}
      </div>
    </div>
  );
}
