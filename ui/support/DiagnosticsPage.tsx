import { Button } from '@carbon/react';
import { Export } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import { useExportDiag, usePurge } from '../client/actions';
import { ActionError, useActionError } from '../shared/ActionError';

export function DiagnosticsPage() {
  const { t } = useTranslation();
  const { exportDiag, loading: exporting } = useExportDiag();
  const { purge, loading: purging } = usePurge();
  const exportFailure = useActionError();
  const purgeFailure = useActionError();

  const purgeSpool = async () => {
    // The host shows both dialogs natively; the page waits for the answer.
    if (!window.confirm(t('diagnostics.purgeConfirm'))) return;
    const outcome = await purgeFailure.run(async () => ({ count: await purge() }));
    if (outcome === undefined) return;
    // The message box blocks the page: let the button show it is done before it opens.
    await nextPaint();
    // A reply without a count still reports the purge, with the number left empty.
    window.alert(t('diagnostics.purgeSuccess', { count: outcome.count ?? undefined }));
  };

  return (
    <div className="page-content">
      <h2>{t('diagnostics.title')}</h2>
      <div className="diag-actions">
        <section className="diag-card" aria-labelledby="diag-export-title">
          <h4 id="diag-export-title">{t('diagnostics.exportTitle')}</h4>
          <p>{t('diagnostics.exportDesc')}</p>
          <Button kind="primary" renderIcon={Export} disabled={exporting} onClick={() => void exportFailure.run(exportDiag)}>
            {exporting ? t('diagnostics.exporting') : t('diagnostics.exportBtn')}
          </Button>
          <ActionError
            className="diag-card__error"
            title={t('diagnostics.exportFailed')}
            error={exportFailure.error}
            onClose={exportFailure.clear}
          />
        </section>
        <section className="diag-card" aria-labelledby="diag-purge-title">
          <h4 id="diag-purge-title">{t('diagnostics.purgeTitle')}</h4>
          <p>{t('diagnostics.purgeDesc')}</p>
          <Button kind="danger" disabled={purging} onClick={() => void purgeSpool()}>
            {purging ? t('diagnostics.purging') : t('diagnostics.purgeBtn')}
          </Button>
          <ActionError
            className="diag-card__error"
            error={purgeFailure.error}
            onClose={purgeFailure.clear}
          />
        </section>
      </div>
    </div>
  );
}

function nextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
