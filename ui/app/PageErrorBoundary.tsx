import { InlineNotification } from '@carbon/react';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../client/apiRequest';

function PageFailure({ message }: { message: string }) {
  const { t } = useTranslation();
  return (
    <div className="page-content">
      <InlineNotification
        kind="error"
        title={t('common.error')}
        subtitle={message}
        statusIconDescription={t('common.error')}
        hideCloseButton
        lowContrast
      />
    </div>
  );
}

interface Props {
  /** A new value clears a shown failure: another route, or the same route chosen again. */
  resetKey: string;
  children: ReactNode;
}

interface State {
  failure: { message: string; resetKey: string } | null;
}

/**
 * Keeps a page's render failure inside the main area: the page is replaced
 * by the error, the header and the rail stay usable.
 */
export class PageErrorBoundary extends Component<Props, State> {
  override state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    // The key is filled in by getDerivedStateFromProps on the same pass.
    return { failure: { message: errorMessage(error) || String(error), resetKey: '' } };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.failure === null) return null;
    if (state.failure.resetKey === '') return { failure: { ...state.failure, resetKey: props.resetKey } };
    return state.failure.resetKey === props.resetKey ? null : { failure: null };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('A page failed to render', error, info.componentStack);
  }

  override render(): ReactNode {
    return this.state.failure ? <PageFailure message={this.state.failure.message} /> : this.props.children;
  }
}
