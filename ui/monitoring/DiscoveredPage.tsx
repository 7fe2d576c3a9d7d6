import { InlineNotification } from '@carbon/react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useDeliverDiscovered } from '../client/actions';
import { errorMessage } from '../client/apiRequest';
import { useDiscovered } from '../client/sources';
import { ActionError } from '../shared/ActionError';
import { DeliveryDialog } from './DeliveryDialog';
import { readDiscoveredItems, type DiscoveredItem } from './discoveredItems';
import { DiscoveredTable } from './DiscoveredTable';

interface Failure {
  seriesUid: string;
  message: string;
}

/** RTSTRUCTs the cloud holds for studies this workstation never sent; each is delivered only after confirming the patient. */
export function DiscoveredPage() {
  const { t } = useTranslation();
  const source = useDiscovered(100, 8000);
  const items = useMemo(() => readDiscoveredItems(source.data), [source.data]);
  const { deliver, loading: delivering } = useDeliverDiscovered();
  // The values as they were when Deliver was pressed: later polls never change what the operator confirms.
  const [selected, setSelected] = useState<DiscoveredItem | null>(null);
  // Kept while the dialog closes, so it does not empty before it is gone.
  const [shown, setShown] = useState<DiscoveredItem | null>(null);
  // Deliveries queued since the notice was last closed; the notice shows while there are any.
  const [queued, setQueued] = useState(0);
  const [failure, setFailure] = useState<Failure | null>(null);
  const launcher = useRef<HTMLElement | null>(null);
  const modal = useRef<HTMLDivElement>(null);
  const notice = useRef<HTMLDivElement>(null);
  const focusNotice = useRef(false);
  const shownSelection = useRef(selected);
  useEffect(() => {
    shownSelection.current = selected;
  }, [selected]);
  const refocus = useRef(false);

  const open = (item: DiscoveredItem, button: HTMLElement) => {
    launcher.current = button;
    setSelected(item);
    setShown(item);
  };
  const close = () => setSelected(null);

  const confirm = async () => {
    const item = selected;
    if (item === null || item.seriesUid === null || delivering) return;
    const seriesUid = item.seriesUid;
    setFailure(null);
    // The primary button is disabled while the request runs, which would drop
    // the keyboard focus out of the dialog: the dialog itself holds it meanwhile.
    modal.current?.querySelector<HTMLElement>('[role="dialog"]')?.focus();
    try {
      await deliver(seriesUid);
    } catch (error) {
      // The dialog stays open with the same item; the operator may confirm again or cancel.
      refocus.current = true;
      setFailure({ seriesUid, message: errorMessage(error) });
      return;
    }
    // Close the dialog only if it still shows what was delivered: the operator
    // may have cancelled meanwhile and opened another patient's.
    if (shownSelection.current?.seriesUid === seriesUid) {
      // The delivered row leaves the list, so the keyboard goes to the notice rather than back to it.
      launcher.current = null;
      focusNotice.current = true;
      setSelected(null);
    }
    setQueued((n) => n + 1);
    source.refetch();
  };

  const dialogFailure = failure !== null && failure.seriesUid === selected?.seriesUid ? failure.message : null;

  useEffect(() => {
    if (!focusNotice.current || queued === 0) return;
    focusNotice.current = false;
    notice.current?.querySelector<HTMLElement>('button')?.focus();
  }, [queued]);

  // Back on the confirm button once it is usable again after a refusal. The
  // dialog gives no handle on its buttons, so it is found as the operator finds it: by its text.
  useEffect(() => {
    if (!refocus.current || delivering || dialogFailure === null) return;
    refocus.current = false;
    const confirmText = t('discovered.confirmDeliver');
    [...(modal.current?.querySelectorAll('button') ?? [])].find((b) => b.textContent === confirmText)?.focus();
  }, [delivering, dialogFailure, t]);

  return (
    <div className="page-content">
      {/* Behind the open dialog the page is out of reach, for the keyboard and for screen readers. */}
      <div className="discovered-body" inert={selected !== null}>
        <h2>{t('discovered.title')}</h2>
        <p className="page-subtitle">{t('discovered.subtitle')}</p>
        {source.error !== null && (
          <InlineNotification
            className="discovered-notice"
            kind="error"
            lowContrast
            hideCloseButton
            title={source.error}
            statusIconDescription={t('common.error')}
          />
        )}
        {queued > 0 && (
          <div ref={notice}>
            <InlineNotification
              className="discovered-notice"
              kind="success"
              lowContrast
              title={t('discovered.queued')}
              statusIconDescription={t('common.success')}
              onCloseButtonClick={() => setQueued(0)}
            />
          </div>
        )}
        {/* A delivery that failed after its dialog was closed is still reported. */}
        <ActionError
          error={dialogFailure === null && failure !== null ? failure.message : null}
          onClose={() => setFailure(null)}
          className="action-error discovered-notice"
        />
        {items.length === 0 ? (
          <p>{t('discovered.none')}</p>
        ) : (
          <DiscoveredTable items={items} onDeliver={open} />
        )}
      </div>
      <DeliveryDialog
        open={selected !== null}
        item={shown}
        failure={dialogFailure}
        delivering={delivering}
        onConfirm={() => void confirm()}
        onClose={close}
        launcherButtonRef={launcher}
        ref={modal}
      />
    </div>
  );
}
