import { useTranslation } from 'react-i18next';

/** A source's failure as one line of text, "Error: <text>", in the theme's error colour. */
export function ErrorText({ text }: { text: string }) {
  const { t } = useTranslation();
  return <p className="error-text">{`${t('common.error')}: ${text}`}</p>;
}
