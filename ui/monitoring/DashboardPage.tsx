import { useTranslation } from 'react-i18next';

export function DashboardPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('dashboard.title')}</h2>
    </div>
  );
}
