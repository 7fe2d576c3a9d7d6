import {
  Button,
  IconButton,
  InlineNotification,
  ProgressBar,
  StructuredListBody,
  StructuredListCell,
  StructuredListHead,
  StructuredListRow,
  StructuredListWrapper,
  Tag,
  Tile,
} from '@carbon/react';
import { Close, Renew } from '@carbon/icons-react';
import { useMemo } from 'react';
import { useRetrySeries } from '../client/actions';
import { readList, readObject, readText, type Reply } from '../client/read';
import { useSeriesDetail } from '../client/sources';
import { ActionError, useActionError } from '../shared/ActionError';
import { idKey, uniqueKeys } from '../shared/listKeys';
import { NO_VALUE, formatBytes, formatTimestamp } from './format';
import { progressOf, shortUid, stepsOf } from './progress';
import { chipBackground } from './contrast';
import { isFailedState, stateColor, stateLabel } from './seriesState';

// Every text of this panel is fixed English, in every interface language.

/** The panel's element id: the table's row buttons name it as what they open. */
export const DETAIL_PANEL_ID = 'series-detail';

const EM_DASH = '—';

/** A stable, unique key for a list entry: its `id` when it has a usable one. */
function entryKeys(entries: readonly Reply[]): string[] {
  return uniqueKeys(entries.map((entry) => idKey(entry.id)));
}

function deliveryTagType(status: string | null): 'green' | 'red' | 'gray' {
  if (status === 'completed') return 'green';
  if (status === 'failed') return 'red';
  return 'gray';
}

function Metadata({ series, state }: { series: Reply; state: string | null }) {
  const text = (value: unknown) => readText(value) ?? NO_VALUE;
  return (
    <Tile className="detail-section">
      <h5>Metadata</h5>
      <dl className="detail-grid">
        <dt className="detail-key">Series UID</dt>
        <dd className="mono">{text(series.series_uid)}</dd>
        <dt className="detail-key">Study UID</dt>
        <dd className="mono">{text(series.study_uid)}</dd>
        <dt className="detail-key">Modality</dt>
        <dd>{text(series.modality)}</dd>
        <dt className="detail-key">Description</dt>
        <dd>{text(series.description)}</dd>
        <dt className="detail-key">Patient</dt>
        <dd>{text(series.patient_name)}</dd>
        <dt className="detail-key">Study Date</dt>
        <dd>{text(series.study_date)}</dd>
        <dt className="detail-key">Source</dt>
        <dd>{text(series.source)}</dd>
        <dt className="detail-key">Size</dt>
        <dd>{formatBytes(series.total_bytes)}</dd>
        <dt className="detail-key">State</dt>
        <dd>
          {state === null ? (
            NO_VALUE
          ) : (
            <Tag id="detail-state-tag" type={isFailedState(state) ? 'red' : 'blue'} size="sm">
              {stateLabel(state)}
            </Tag>
          )}
        </dd>
      </dl>
    </Tile>
  );
}

function PipelineProgress({ state }: { state: string }) {
  const progress = progressOf(state);
  // Done steps take the colour of the series' own state, so an unconfirmed series reads yellow throughout.
  const color = stateColor(state);
  const done = { color, backgroundColor: chipBackground(color) };
  return (
    <Tile className="detail-section">
      <h5>Pipeline Progress</h5>
      <ProgressBar label={progress.label} value={progress.percent} max={100} status={progress.status} />
      <ol className="progress-steps">
        {stepsOf(state).map((step) => (
          <li
            key={step.state}
            className={`progress-step${step.done ? ' progress-step--done' : ''}${step.current ? ' progress-step--current' : ''}`}
            style={step.done ? done : undefined}
            aria-current={step.current ? 'step' : undefined}
          >
            {/* Done is told by a mark and in words too, not by colour and weight alone. */}
            {step.done && (
              <span className="progress-step__mark" aria-hidden="true">
                ✓{' '}
              </span>
            )}
            {step.label}
            <span className="cds--visually-hidden">{step.done ? ' (done)' : ' (pending)'}</span>
          </li>
        ))}
      </ol>
    </Tile>
  );
}

function Instances({ instances }: { instances: readonly Reply[] }) {
  const keys = entryKeys(instances);
  return (
    <Tile className="detail-section">
      <h5>Instances ({instances.length})</h5>
      {instances.length === 0 ? (
        <p className="empty">No instances</p>
      ) : (
        <StructuredListWrapper isCondensed aria-label="Instances">
          <StructuredListHead>
            <StructuredListRow head>
              <StructuredListCell head>SOP UID</StructuredListCell>
              <StructuredListCell head>Size</StructuredListCell>
              <StructuredListCell head>Ingested</StructuredListCell>
            </StructuredListRow>
          </StructuredListHead>
          <StructuredListBody>
            {instances.map((instance, index) => (
              <StructuredListRow key={keys[index]}>
                <StructuredListCell className="mono">{readText(instance.sop_uid) ?? NO_VALUE}</StructuredListCell>
                <StructuredListCell noWrap>{formatBytes(instance.file_size)}</StructuredListCell>
                <StructuredListCell>{formatTimestamp(instance.ingested_at)}</StructuredListCell>
              </StructuredListRow>
            ))}
          </StructuredListBody>
        </StructuredListWrapper>
      )}
    </Tile>
  );
}

function Deliveries({ deliveries }: { deliveries: readonly Reply[] }) {
  const keys = entryKeys(deliveries);
  return (
    <Tile className="detail-section">
      <h5>Deliveries ({deliveries.length})</h5>
      <StructuredListWrapper isCondensed aria-label="Deliveries">
        <StructuredListHead>
          <StructuredListRow head>
            <StructuredListCell head>Type</StructuredListCell>
            <StructuredListCell head>Destination</StructuredListCell>
            <StructuredListCell head>RTSTRUCT</StructuredListCell>
            <StructuredListCell head>Status</StructuredListCell>
            <StructuredListCell head>Started</StructuredListCell>
          </StructuredListRow>
        </StructuredListHead>
        <StructuredListBody>
          {deliveries.map((delivery, index) => {
            const sopUid = readText(delivery.sop_uid);
            const status = readText(delivery.status);
            return (
              <StructuredListRow key={keys[index]}>
                <StructuredListCell>{readText(delivery.delivery_type) ?? NO_VALUE}</StructuredListCell>
                <StructuredListCell className="wrap-anywhere">{readText(delivery.destination) ?? NO_VALUE}</StructuredListCell>
                {sopUid ? (
                  <StructuredListCell className="mono" title={sopUid}>
                    {shortUid(sopUid)}
                  </StructuredListCell>
                ) : (
                  <StructuredListCell>{EM_DASH}</StructuredListCell>
                )}
                <StructuredListCell>
                  <Tag id={`detail-delivery-${index}-status`} type={deliveryTagType(status)} size="sm">
                    {status ?? NO_VALUE}
                  </Tag>
                </StructuredListCell>
                <StructuredListCell>{formatTimestamp(delivery.started_at)}</StructuredListCell>
              </StructuredListRow>
            );
          })}
        </StructuredListBody>
      </StructuredListWrapper>
    </Tile>
  );
}

function RetrySeries({ seriesUid }: { seriesUid: string }) {
  const { retry, loading } = useRetrySeries();
  const failure = useActionError();
  const retryThis = () =>
    failure.run(async () => {
      await retry(seriesUid);
      // The panel is not read again: the table shows the new state with its next poll.
      window.alert('Retry queued');
    });
  return (
    <div className="detail-section">
      <Button kind="danger" size="sm" renderIcon={Renew} disabled={loading} onClick={() => void retryThis()}>
        {loading ? 'Retrying...' : 'Retry This Series'}
      </Button>
      <ActionError
        error={failure.error}
        onClose={failure.clear}
        title="Error"
        iconDescription="Error"
        className="action-error detail-action-error"
      />
    </div>
  );
}

interface SeriesDetailPanelProps {
  seriesUid: string;
  onClose: () => void;
}

/** One series in full, read once per selection. */
export function SeriesDetailPanel({ seriesUid, onClose }: SeriesDetailPanelProps) {
  const detail = useSeriesDetail(seriesUid);
  const series = useMemo(() => (detail.data === null ? null : readObject(detail.data)), [detail.data]);
  // The sections may still show the previous series while this one loads; actions go to the one shown.
  const shownUid = detail.dataUid ?? seriesUid;
  const state = series === null ? null : readText(series.state);
  const errorMessage = series === null ? null : readText(series.error_message);
  const instances = series === null ? [] : readList(series.instances).map(readObject);
  const deliveries = series === null ? [] : readList(series.deliveries).map(readObject);

  return (
    <aside id={DETAIL_PANEL_ID} className="detail-panel" aria-label="Series Detail">
      <div className="detail-header">
        <h4>Series Detail</h4>
        <IconButton kind="ghost" size="sm" label="Close" align="left" onClick={onClose}>
          <Close />
        </IconButton>
      </div>
      {detail.loading && <p>Loading...</p>}
      {detail.error !== null && (
        <InlineNotification
          // A new failure shows again even after the last one was dismissed.
          key={`${seriesUid}\n${detail.error}`}
          kind="error"
          title="Error"
          subtitle={detail.error}
          statusIconDescription="Error"
        />
      )}
      {series !== null && (
        <>
          <Metadata series={series} state={state} />
          <PipelineProgress state={state ?? NO_VALUE} />
          {errorMessage && (
            <InlineNotification
              key={`${shownUid}\n${errorMessage}`}
              className="detail-section"
              kind="error"
              lowContrast
              title="Error"
              subtitle={errorMessage}
              statusIconDescription="Error"
            />
          )}
          {state !== null && isFailedState(state) && <RetrySeries key={shownUid} seriesUid={shownUid} />}
          <Instances instances={instances} />
          {deliveries.length > 0 && <Deliveries deliveries={deliveries} />}
        </>
      )}
    </aside>
  );
}
