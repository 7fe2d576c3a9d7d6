import { useTranslation } from 'react-i18next';

export function DiagnosticsPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('diagnostics.title')}</h2>
    </div>
  );
}
