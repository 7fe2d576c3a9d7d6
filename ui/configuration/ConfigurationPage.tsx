import { useTranslation } from 'react-i18next';

export function ConfigurationPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('config.configurationTitle')}</h2>
    </div>
  );
}
