import { useTranslation } from 'react-i18next';

export function SettingsSummaryPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('config.title')}</h2>
    </div>
  );
}
