import { InlineNotification } from '@carbon/react';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../client/apiRequest';

export interface ActionErrorState {
  /** The last failure's text, or null. */
  error: string | null;
  /** Records a failure (an Error, a text, anything thrown). */
  report: (failure: unknown) => void;
  clear: () => void;
  /** Runs `action`, clearing the last failure first and recording a new one; never rejects. */
  run: <T>(action: () => Promise<T>) => Promise<T | undefined>;
}

/** The failure of an operator's action, kept until the operator closes it or the action runs again. */
export function useActionError(): ActionErrorState {
  const [error, setError] = useState<string | null>(null);
  const report = useCallback((failure: unknown) => setError(errorMessage(failure) || String(failure)), []);
  const clear = useCallback(() => setError(null), []);
  const run = useCallback(
    async <T,>(action: () => Promise<T>): Promise<T | undefined> => {
      setError(null);
      try {
        return await action();
      } catch (failure) {
        report(failure);
        return undefined;
      }
    },
    [report],
  );
  return { error, report, clear, run };
}

/**
 * A failed action's text, shown next to its control until closed. The text
 * is the agent's reply (or the network's message) and goes on screen as text.
 */
export function ActionError({
  error,
  onClose,
  title,
  iconDescription,
  className,
}: {
  error: string | null;
  onClose: () => void;
  /** Defaults to the common error title. */
  title?: string;
  /** What the error icon says to assistive technology; defaults to the common error title. */
  iconDescription?: string;
  className?: string;
}) {
  const { t } = useTranslation();
  if (error === null) return null;
  return (
    <InlineNotification
      className={className ?? 'action-error'}
      kind="error"
      lowContrast
      title={title ?? t('common.error')}
      subtitle={error}
      statusIconDescription={iconDescription ?? t('common.error')}
      onCloseButtonClick={onClose}
    />
  );
}
