import { InlineNotification, TextInput } from '@carbon/react';
import type { ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { ConfigFormProps } from './configForm';
import { FormTile, NumberField, SwitchField } from './fields';
import { BEHAVIOR_FIELDS, DELIVERY_FIELDS, SYNC_FIELDS } from './saveRules';
import { setBehavior, setCloud, setDelivery, setSync } from './configEdits';
import { shownDelivery, shownSync } from './configDefaults';

/** The agent's default DICOMweb base; the same in every language. */
const DICOMWEB_PLACEHOLDER = '/api/dicomweb';

/** Cloud, behaviour, discovery sync and closed-loop delivery. */
export function AdvancedForm({ config, updateDraft, readOnly }: ConfigFormProps) {
  const { t } = useTranslation();
  const cloud = config.cloud;
  const sync = shownSync(config);
  const delivery = shownDelivery(config);
  const cloudText =
    (member: 'api_base_url' | 'upload_endpoint' | 'dicomweb_base') => (event: ChangeEvent<HTMLInputElement>) => {
      const value = event.target.value;
      updateDraft((draft) => setCloud(draft, member, value));
    };

  return (
    <div className="config-form">
      <FormTile>
        <h4 className="config-tile__title">{t('config.cloud')}</h4>
        <div className="config-row">
          <div className="box-grow-300">
            <TextInput id="cloud-api-base" labelText={t('config.apiBaseUrl')} value={cloud.api_base_url} readOnly={readOnly} onChange={cloudText('api_base_url')} />
          </div>
          <div className="box-grow-300">
            <TextInput
              id="cloud-upload-endpoint"
              labelText={t('config.uploadEndpoint')}
              value={cloud.upload_endpoint}
              readOnly={readOnly}
              onChange={cloudText('upload_endpoint')}
            />
          </div>
          <div className="box-grow-300">
            <TextInput
              id="cloud-dicomweb-base"
              labelText={t('config.dicomwebBase')}
              placeholder={DICOMWEB_PLACEHOLDER}
              helperText={t('config.dicomwebBaseHelp')}
              value={cloud.dicomweb_base ?? ''}
              readOnly={readOnly}
              onChange={cloudText('dicomweb_base')}
            />
          </div>
        </div>
      </FormTile>

      <FormTile>
        <h4 className="config-tile__title">{t('config.behavior')}</h4>
        <div className="config-row">
          {BEHAVIOR_FIELDS.map((field) => (
            <div className="box-200" key={field.id}>
              <NumberField
                id={field.id}
                label={t(field.label)}
                value={config.behavior[field.member]}
                range={field}
                readOnly={readOnly}
                onChange={(value) => updateDraft((draft) => setBehavior(draft, field.member, value))}
              />
            </div>
          ))}
        </div>
      </FormTile>

      <FormTile>
        <h4 className="config-tile__title--described">{t('config.syncTitle')}</h4>
        <p className="config-tile__description">{t('config.syncDesc')}</p>
        <SwitchField
          id="sync-enabled"
          size="md"
          label={t('config.syncEnabledLabel')}
          off={t('common.disabled')}
          on={t('common.enabled')}
          value={sync.enabled}
          readOnly={readOnly}
          onChange={(on) => updateDraft((draft) => setSync(draft, 'enabled', on))}
        />
        <div className="config-stacked">
          <SwitchField
            id="sync-auto-deliver"
            size="md"
            label={t('config.syncAutoDeliverLabel')}
            off={t('common.disabled')}
            on={t('common.enabled')}
            value={sync.auto_deliver}
            readOnly={readOnly}
            onChange={(on) => updateDraft((draft) => setSync(draft, 'auto_deliver', on))}
          />
        </div>
        {/* Warns on the switch alone, whether sync is on or not, before any save. */}
        {sync.auto_deliver && (
          <InlineNotification
            className="config-auto-deliver-warning"
            kind="warning"
            lowContrast
            hideCloseButton
            title={t('config.syncAutoDeliverWarningTitle')}
            subtitle={t('config.syncAutoDeliverWarning')}
          />
        )}
        <div className="config-row config-row--spaced">
          {SYNC_FIELDS.map((field) => (
            <div className="box-200" key={field.id}>
              <NumberField
                id={field.id}
                label={t(field.label)}
                value={sync[field.member]}
                range={field}
                readOnly={readOnly}
                onChange={(value) => updateDraft((draft) => setSync(draft, field.member, value))}
              />
            </div>
          ))}
        </div>
      </FormTile>

      <FormTile>
        <h4 className="config-tile__title--described">{t('config.deliveryTitle')}</h4>
        <p className="config-tile__description">{t('config.deliveryDesc')}</p>
        <div className="config-row">
          {DELIVERY_FIELDS.map((field) => (
            <div className="box-220" key={field.id}>
              <NumberField
                id={field.id}
                label={t(field.label)}
                value={delivery[field.member]}
                range={field}
                readOnly={readOnly}
                onChange={(value) => updateDraft((draft) => setDelivery(draft, field.member, value))}
              />
            </div>
          ))}
        </div>
      </FormTile>
    </div>
  );
}
