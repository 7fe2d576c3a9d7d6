import { Button, Search, Select, SelectItem } from '@carbon/react';
import { Renew } from '@carbon/icons-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useRetryFailed } from '../client/actions';
import { ActionError, useActionError } from '../shared/ActionError';
import { allStates, stateLabel } from './seriesState';

export const ALL_STATES = '';
const FILTER_ITEMS = [ALL_STATES, ...allStates];

interface ToolbarProps {
  stateFilter: string;
  onStateFilter: (state: string) => void;
  onSearch: (search: string) => void;
  onRetried: () => void;
}

export const SeriesToolbar = memo(function SeriesToolbar({ stateFilter, onStateFilter, onSearch, onRetried }: ToolbarProps) {
  const { t } = useTranslation();
  const { retry, loading } = useRetryFailed();
  const retryError = useActionError();

  const retryFailed = () =>
    retryError.run(async () => {
      const count = await retry();
      window.alert(count === null ? t('series.retryQueued') : `${t('series.retryQueued')} (${count})`);
      // After the box is dismissed: the re-queued series show at once.
      onRetried();
    });

  return (
    <>
      {/* Search, list and button in a plain row: the table toolbar widget brings batch-action styles this table never uses. */}
      <div className="series-toolbar">
        <Search
          id="series-search"
          className="series-search"
          size="md"
          placeholder={t('series.searchPlaceholder')}
          labelText={t('series.searchPlaceholder')}
          closeButtonLabelText="Clear search input"
          onChange={(event) => onSearch(event.target.value)}
        />
        {/* A native list: all the filter needs, at a fraction of a scripted one's weight. */}
        <Select
          id="series-state-filter"
          className="series-state-filter"
          size="sm"
          labelText={t('series.state')}
          hideLabel
          value={FILTER_ITEMS.includes(stateFilter) ? stateFilter : ALL_STATES}
          onChange={(event) => onStateFilter(event.target.value)}
        >
          {FILTER_ITEMS.map((state) => (
            <SelectItem key={state} value={state} text={state === ALL_STATES ? t('series.allStates') : stateLabel(state)} />
          ))}
        </Select>
        <Button kind="danger--ghost" size="sm" renderIcon={Renew} disabled={loading} onClick={() => void retryFailed()}>
          {loading ? t('series.retrying') : t('series.retryFailed')}
        </Button>
      </div>
      <ActionError error={retryError.error} onClose={retryError.clear} className="action-error series-action-error" />
    </>
  );
});

