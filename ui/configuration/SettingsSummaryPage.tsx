import {
  StructuredListBody,
  StructuredListCell,
  StructuredListHead,
  StructuredListRow,
  StructuredListWrapper,
  Tag,
  Tile,
} from '@carbon/react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useConfigSource } from '../client/useConfigSource';
import type { TranslationKey } from '../locales/i18n';
import { readDisplay } from '../client/read';
import { ErrorText } from '../shared/ErrorText';
import { problemText, readServiceConfig } from './readServiceConfig';
import type { ServiceConfig } from './serviceConfig';

// A Map, so that a mode such as "constructor" never finds an inherited property.
const MODE_LABELS: ReadonlyMap<unknown, TranslationKey> = new Map([
  ['tps_only', 'outputs.modeTpsOnly'],
  ['folder_only', 'outputs.modeFolderOnly'],
]);

/** A read-only summary of the agent's configuration, as it was when the page opened. */
export function SettingsSummaryPage() {
  const { t } = useTranslation();
  const source = useConfigSource();

  let body: ReactNode;
  if (source.loading) {
    body = <p>{t('config.loading')}</p>;
  } else if (source.error !== null) {
    body = <ErrorText text={source.error} />;
  } else {
    const read = readServiceConfig(source.data);
    body = read.config ? (
      <Summary config={read.config} />
    ) : (
      <ErrorText text={`${t('config.loadFailed')}: ${problemText(t, read.problem)}`} />
    );
  }
  // Nothing on this page takes focus otherwise; the keyboard needs a way into it to scroll it.
  return (
    <div className="page-content settings-summary" tabIndex={0} role="region" aria-label={t('config.title')}>
      {body}
    </div>
  );
}

function KeyValues({ label, rows }: { label: string; rows: [string, ReactNode][] }) {
  return (
    <StructuredListWrapper isCondensed aria-label={label} className="settings-list settings-key-values">
      <StructuredListBody>
        {rows.map(([key, value]) => (
          <StructuredListRow key={key}>
            <StructuredListCell className="settings-key">{key}</StructuredListCell>
            <StructuredListCell>{value}</StructuredListCell>
          </StructuredListRow>
        ))}
      </StructuredListBody>
    </StructuredListWrapper>
  );
}

function Table({ label, head, rows }: { label: string; head: string[]; rows: ReactNode[][] }) {
  return (
    <StructuredListWrapper isCondensed aria-label={label} className="settings-list">
      <StructuredListHead>
        <StructuredListRow head>
          {head.map((text) => (
            <StructuredListCell head key={text}>
              {text}
            </StructuredListCell>
          ))}
        </StructuredListRow>
      </StructuredListHead>
      <StructuredListBody>
        {rows.map((cells, i) => (
          <StructuredListRow key={i}>
            {cells.map((cell, j) => (
              <StructuredListCell key={j}>{cell}</StructuredListCell>
            ))}
          </StructuredListRow>
        ))}
      </StructuredListBody>
    </StructuredListWrapper>
  );
}

function YesNoTag({ id, value }: { id: string; value: unknown }) {
  const { t } = useTranslation();
  return (
    <Tag id={id} size="sm" type={value === true ? 'green' : 'red'}>
      {value === true ? t('config.yes') : t('config.no')}
    </Tag>
  );
}

const mono = (text: string) => <span className="mono">{text}</span>;
// Values as they are in the document; a missing one leaves its cell empty.
const asIs = (value: unknown) => readDisplay(value) ?? '';

function Summary({ config }: { config: ServiceConfig }) {
  const { t } = useTranslation();
  const yesNo = (value: unknown) => (value === true ? t('config.yes') : t('config.no'));
  const folders = config.inputs.watch_folders;
  const scp = config.inputs.dicom_scp;
  const folder = config.outputs.folder;
  const destinations = config.outputs.dicom_scu;
  const modeLabel = MODE_LABELS.get(config.outputs.mode) ?? 'outputs.modeBoth';

  return (
    <>
      <h2>{t('config.title')}</h2>

      <Tile className="settings-section">
        <h4>{t('config.cloud')}</h4>
        <KeyValues
          label={t('config.cloud')}
          rows={[
            [t('config.cloudUrl'), mono(config.cloud.api_base_url)],
            [t('config.uploadEndpoint'), mono(config.cloud.upload_endpoint)],
          ]}
        />
      </Tile>

      <Tile className="settings-section">
        <h4>{t('config.auth')}</h4>
        <KeyValues
          label={t('config.auth')}
          rows={[
            [t('config.keycloakUrl'), mono(config.auth.keycloak_url)],
            [t('config.realm'), config.auth.realm],
            [t('config.clientId'), config.auth.client_id],
          ]}
        />
      </Tile>

      <Tile className="settings-section">
        <h4>{t('config.inputs')}</h4>
        {folders.length > 0 ? (
          <Table
            label={t('config.inputs')}
            head={[t('config.path'), t('config.recursive'), t('config.deleteAfter')]}
            rows={folders.map((f) => [mono(f.path), yesNo(f.recursive), yesNo(f.delete_after_upload)])}
          />
        ) : (
          <p className="empty">{t('config.noWatchFolders')}</p>
        )}
        {scp && (
          <div className="settings-subsection">
            <h5>{t('config.scpSection')}</h5>
            <KeyValues
              label={t('config.scpSection')}
              rows={[
                [t('config.enabled'), <YesNoTag id="settings-scp-enabled" value={scp.enabled} />],
                [t('config.aeTitle'), asIs(scp.ae_title)],
                [t('config.port'), asIs(scp.port)],
              ]}
            />
          </div>
        )}
      </Tile>

      <Tile className="settings-section">
        <h4>{t('config.outputs')}</h4>
        <KeyValues
          label={t('config.outputs')}
          rows={[
            [t('outputs.modeTitle'), t(modeLabel)],
            [t('config.folderOutput'), folder && folder.enabled === true && folder.path !== '' ? folder.path : t('config.no')],
            [t('outputs.scuDestinations'), String(destinations.filter((d) => d.enabled === true).length)],
          ]}
        />
        {destinations.length > 0 && (
          <div className="settings-subsection">
            <h5>{t('outputs.scuDestinations')}</h5>
            <Table
              label={t('outputs.scuDestinations')}
              head={[t('config.name'), t('outputs.host'), t('config.port'), t('outputs.calledAet'), t('config.enabled')]}
              rows={destinations.map((d, i) => [
                asIs(d.name), d.host, asIs(d.port), d.ae_title, <YesNoTag id={`settings-destination-${i}-enabled`} value={d.enabled} />,
              ])}
            />
          </div>
        )}
      </Tile>

      <Tile className="settings-section">
        <h4>{t('config.behavior')}</h4>
        <KeyValues
          label={t('config.behavior')}
          rows={[
            [t('config.seriesIdleTimeout'), `${config.behavior.series_idle_timeout_seconds}s`],
            [t('config.maxFilesPerChunk'), String(config.behavior.max_files_per_chunk)],
            [t('config.pollInterval'), `${config.behavior.poll_interval_secs}s`],
          ]}
        />
      </Tile>
    </>
  );
}
