import { useTranslation } from 'react-i18next';

export function AuthPage() {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <h2>{t('auth.title')}</h2>
    </div>
  );
}
