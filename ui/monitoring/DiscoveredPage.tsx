import { useTranslation } from 'react-i18next';

export function DiscoveredPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('discovered.title')}</h2>
    </div>
  );
}
