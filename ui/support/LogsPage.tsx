import { useTranslation } from 'react-i18next';

export function LogsPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('logs.title')}</h2>
    </div>
  );
}
