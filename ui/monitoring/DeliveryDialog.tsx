import { FeatureFlags, InlineNotification, Modal } from '@carbon/react';
import type { Ref, RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { DiscoveredItem } from './discoveredItems';
import { formatTimestamp } from './format';

function ConfirmBody({ item, failure }: { item: DiscoveredItem; failure: string | null }) {
  const { t } = useTranslation();
  return (
    <>
      <p>{t('discovered.confirmBody')}</p>
      <ul className="confirm-patient">
        <li>
          <strong>{t('discovered.patientId')}:</strong> {item.patientId}
        </li>
        <li>
          <strong>{t('discovered.patientName')}:</strong> {item.patientName}
        </li>
        <li>
          <strong>{t('discovered.accession')}:</strong> {item.accession}
        </li>
        <li>
          <strong>{t('discovered.studyDate')}:</strong> {item.studyDate}
        </li>
        <li>
          <strong>{t('discovered.studyUid')}:</strong> <code>{item.studyUid}</code>
        </li>
        <li>
          <strong>{`${t('discovered.deliver')} (${formatTimestamp(item.updatedAt)})`}</strong>
        </li>
      </ul>
      {failure !== null && (
        <InlineNotification
          key={failure}
          className="confirm-error"
          kind="error"
          lowContrast
          hideCloseButton
          title={t('common.error')}
          subtitle={failure}
          statusIconDescription={t('common.error')}
        />
      )}
    </>
  );
}

/**
 * Asks the operator to confirm the patient before one discovered RTSTRUCT is
 * delivered; a refused delivery is shown inside, and the dialog stays open.
 */
export function DeliveryDialog({
  open,
  item,
  failure,
  delivering,
  onConfirm,
  onClose,
  launcherButtonRef,
  ref,
}: {
  open: boolean;
  /** Kept while the dialog closes, so it does not empty before it is gone. */
  item: DiscoveredItem | null;
  failure: string | null;
  delivering: boolean;
  onConfirm: () => void;
  onClose: () => void;
  launcherButtonRef: RefObject<HTMLElement | null>;
  ref: Ref<HTMLDivElement>;
}) {
  const { t } = useTranslation();
  return (
    // The sentinel-based focus wrap lets Tab leave the dialog after one round; the keyboard-driven one keeps it inside.
    <FeatureFlags enableFocusWrapWithoutSentinels>
      <Modal
        open={open}
        danger
        modalHeading={t('discovered.confirmTitle')}
        primaryButtonText={delivering ? t('discovered.delivering') : t('discovered.confirmDeliver')}
        primaryButtonDisabled={delivering}
        secondaryButtonText={t('discovered.cancel')}
        onRequestSubmit={onConfirm}
        onRequestClose={onClose}
        launcherButtonRef={launcherButtonRef}
        ref={ref}
      >
        {item !== null && <ConfirmBody item={item} failure={failure} />}
      </Modal>
    </FeatureFlags>
  );
}
