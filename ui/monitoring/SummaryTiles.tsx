import { ClickableTile } from '@carbon/react';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useSummary } from '../client/sources';
import type { TranslationKey } from '../locales/i18n';
import { haloClasses } from './contrast';
import { NO_VALUE } from './format';
import { stateColor } from './seriesState';
import { readSummary, tileCounts } from './summary';

// Fixed in both themes, like the state colours they partly are.
const TOTAL_COLOR = '#393939';
const QUIET_COLOR = '#6b7280';
const ERROR_COLOR = '#ef4444';
const PAUSED_COLOR = '#f97316';

interface TileSpec {
  label: TranslationKey;
  value: string;
  color: string;
}

function Tile({ label, value, color }: TileSpec) {
  const { t } = useTranslation();
  return (
    // A tile without an action: focusable and with the tile's hover look, as the design asks.
    <ClickableTile className="status-tile">
      <div className={`tile-value ${haloClasses(color)}`} style={{ color }}>
        {value}
      </div>
      <div className="tile-label">{t(label)}</div>
    </ClickableTile>
  );
}

const shown = (n: number | null) => (n === null ? NO_VALUE : String(n));

/** The summary in numbers; it polls the summary on its own. */
export function SummaryTiles() {
  const { t } = useTranslation();
  const { data, error, loading } = useSummary(5000);
  const tiles = useMemo((): TileSpec[] | null => {
    if (data === null) return null;
    const summary = readSummary(data);
    const counts = tileCounts(summary.byState);
    const list: TileSpec[] = [
      { label: 'dashboard.totalSeries', value: shown(summary.total), color: TOTAL_COLOR },
      { label: 'dashboard.discovered', value: String(counts.discovered), color: stateColor('DISCOVERED') },
      { label: 'dashboard.processing', value: String(counts.processing), color: stateColor('PROCESSING') },
      { label: 'dashboard.completed', value: String(counts.completed), color: stateColor('DELIVERED') },
      { label: 'dashboard.failed', value: String(counts.failed), color: stateColor('UPLOAD_FAILED') },
      // Red follows the failed series still waiting, not the error count.
      { label: 'dashboard.errors24h', value: shown(summary.errors24h), color: counts.failed > 0 ? ERROR_COLOR : QUIET_COLOR },
    ];
    if (summary.isPaused) list.push({ label: 'dashboard.pipeline', value: t('dashboard.paused'), color: PAUSED_COLOR });
    return list;
  }, [data, t]);

  if (tiles === null) {
    if (loading) return <div className="summary-loading">{t('common.loading')}</div>;
    if (error !== null) return <div className="summary-error">{`${t('common.error')}: ${error}`}</div>;
    return null;
  }
  return (
    <div className="status-tiles">
      {tiles.map((tile) => (
        <Tile key={tile.label} {...tile} />
      ))}
    </div>
  );
}
