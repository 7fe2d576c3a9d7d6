import { Button, InlineNotification, RadioButton, RadioButtonGroup, TextInput } from '@carbon/react';
import { Add, TrashCan } from '@carbon/icons-react';
import { memo, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { TranslationKey } from '../locales/i18n';
import type { ConfigFormProps, UpdateDraft } from './configForm';
import { EntryTile, FormTile, NumberField, SwitchField } from './fields';
import { AE_TITLE_MAX, PORT_RANGE } from './saveRules';
import { effectiveMode, sameShown, shownFolderOutput, shownScuDestination } from './configDefaults';
import {
  addScuDestination,
  enableFolderOutput,
  removeScuDestination,
  setFolderOutput,
  setOutputMode,
  setScuDestination,
} from './configEdits';
import { deliveryPlan, type DeliveryWarning } from './deliveryPlan';
import { OUTPUT_MODES, type FolderOutput, type OutputMode, type ScuDestination } from './serviceConfig';

const MODE_BUTTONS: Record<OutputMode, { label: TranslationKey; id: string }> = {
  both: { label: 'outputs.modeBoth', id: 'output-mode-both' },
  tps_only: { label: 'outputs.modeTpsOnly', id: 'output-mode-tps' },
  folder_only: { label: 'outputs.modeFolderOnly', id: 'output-mode-folder' },
};

const WARNINGS: Record<DeliveryWarning, TranslationKey> = {
  noFolder: 'outputs.warnNoFolder',
  noScu: 'outputs.warnNoScu',
  noDestination: 'outputs.warnNoDestination',
};

const isOutputMode = (value: unknown): value is OutputMode => OUTPUT_MODES.includes(value as OutputMode);

/** The output mode, the local output folder and the DICOM SCU destinations. */
export function OutputsForm({ config, updateDraft, readOnly }: ConfigFormProps) {
  const { t } = useTranslation();
  const mode = effectiveMode(config);
  const plan = deliveryPlan(config);
  const targets = [
    ...(plan.folderUsable ? [t('config.folderOutput')] : []),
    ...(plan.scuUsable ? [t('outputs.scuDestinations')] : []),
  ];
  const folder = config.outputs.folder;
  const destinations = config.outputs.dicom_scu;

  return (
    <div className="config-form">
      <FormTile>
        <h4 className="config-tile__title--tight">{t('outputs.modeTitle')}</h4>
        <RadioButtonGroup
          name="output-mode"
          legendText={t('outputs.modeLegend')}
          // A mode the dashboard does not know selects none of the three.
          valueSelected={isOutputMode(mode) ? mode : ''}
          readOnly={readOnly}
          onChange={(value) => {
            if (!readOnly && isOutputMode(value) && value !== mode) updateDraft((draft) => setOutputMode(draft, value));
          }}
        >
          {OUTPUT_MODES.map((value) => (
            <RadioButton key={value} id={MODE_BUTTONS[value].id} value={value} labelText={t(MODE_BUTTONS[value].label)} />
          ))}
        </RadioButtonGroup>
        <p className="output-targets">
          {targets.length > 0
            ? t('outputs.summaryGoesTo', { targets: targets.join(' + ') })
            : t('outputs.summaryNoDestination')}
        </p>
        {plan.warning && (
          <InlineNotification
            className="output-warning"
            kind="warning"
            lowContrast
            hideCloseButton
            title={t('outputs.warnTitle')}
            subtitle={t(WARNINGS[plan.warning])}
            statusIconDescription={t('common.warning')}
          />
        )}
      </FormTile>

      <FormTile>
        <div className="config-tile__header">
          <h4>{t('config.folderOutput')}</h4>
          {!folder && (
            <Button kind="ghost" size="sm" disabled={readOnly} onClick={() => updateDraft(enableFolderOutput)}>
              {t('common.enable')}
            </Button>
          )}
        </div>
        {folder ? (
          <FolderOutputRow folder={folder} updateDraft={updateDraft} readOnly={readOnly} />
        ) : (
          <p className="empty">{t('config.folderNotConfigured')}</p>
        )}
      </FormTile>

      <FormTile>
        <div className="config-tile__header">
          <h4>{t('outputs.scuDestinations')}</h4>
          <Button kind="ghost" size="sm" renderIcon={Add} disabled={readOnly} onClick={() => updateDraft(addScuDestination)}>
            {t('outputs.addDestination')}
          </Button>
        </div>
        {destinations.length === 0 ? (
          <p className="empty">{t('config.noScuDest')}</p>
        ) : (
          <div className="config-entries">
            {destinations.map((destination, index) => (
              // Entries have no identity of their own: a change goes to a position.
              <ScuDestinationRow
                key={index}
                index={index}
                destination={destination}
                updateDraft={updateDraft}
                readOnly={readOnly}
              />
            ))}
          </div>
        )}
      </FormTile>
    </div>
  );
}

function FolderOutputRow({ folder, updateDraft, readOnly }: { folder: FolderOutput; updateDraft: UpdateDraft; readOnly: boolean }) {
  const { t } = useTranslation();
  const shown = shownFolderOutput(folder);
  const off = !shown.enabled;
  return (
    <div className="config-row config-row--bottom">
      <SwitchField
        id="folder-out-enabled"
        label={t('inputs.enabled')}
        value={shown.enabled}
        readOnly={readOnly}
        onChange={(on) => updateDraft((draft) => setFolderOutput(draft, 'enabled', on))}
      />
      <div className="box-grow-300">
        <TextInput
          id="folder-out-path"
          labelText={t('config.outputPath')}
          value={shown.path}
          disabled={off}
          readOnly={readOnly && !off}
          onChange={(event: ChangeEvent<HTMLInputElement>) => {
            const path = event.target.value;
            updateDraft((draft) => setFolderOutput(draft, 'path', path));
          }}
        />
      </div>
      <div className="box-grow-200">
        <TextInput
          id="folder-out-naming"
          labelText={t('config.namingTemplateOptional')}
          value={shown.naming_template ?? ''}
          disabled={off}
          readOnly={readOnly && !off}
          onChange={(event: ChangeEvent<HTMLInputElement>) => {
            const text = event.target.value;
            updateDraft((draft) => setFolderOutput(draft, 'naming_template', text));
          }}
        />
      </div>
    </div>
  );
}

interface ScuDestinationRowProps {
  index: number;
  destination: ScuDestination;
  updateDraft: UpdateDraft;
  readOnly: boolean;
}

// Compared by what it shows, so a long list re-renders only the row that changed.
const ScuDestinationRow = memo(
  function ScuDestinationRow({ index, destination, updateDraft, readOnly }: ScuDestinationRowProps) {
    const { t } = useTranslation();
    const shown = shownScuDestination(destination);
    const text =
      (member: 'name' | 'ae_title' | 'host' | 'calling_aet') => (event: ChangeEvent<HTMLInputElement>) => {
        const value = event.target.value;
        updateDraft((draft) => setScuDestination(draft, index, member, value));
      };
    return (
      <EntryTile>
        <div className="config-row config-row--tight config-row--bottom">
          <div className="box-grow-160">
            <TextInput id={`scu-name-${index}`} size="sm" labelText={t('common.name')} value={shown.name} readOnly={readOnly} onChange={text('name')} />
          </div>
          <div className="box-140">
            <TextInput
              id={`scu-aet-${index}`}
              size="sm"
              labelText={t('inputs.aeTitle')}
              value={shown.ae_title}
              maxLength={AE_TITLE_MAX}
              readOnly={readOnly}
              onChange={text('ae_title')}
            />
          </div>
          <div className="box-grow-160">
            <TextInput id={`scu-host-${index}`} size="sm" labelText={t('outputs.host')} value={shown.host} readOnly={readOnly} onChange={text('host')} />
          </div>
          <div className="box-100">
            <NumberField
              id={`scu-port-${index}`}
              size="sm"
              label={t('inputs.port')}
              value={shown.port}
              range={PORT_RANGE}
              hideSteppers
              readOnly={readOnly}
              onChange={(port) => updateDraft((draft) => setScuDestination(draft, index, 'port', port))}
            />
          </div>
          <div className="box-140">
            <TextInput
              id={`scu-calling-aet-${index}`}
              size="sm"
              labelText={t('config.callingAet')}
              placeholder={t('config.defaultPlaceholder')}
              value={shown.calling_aet ?? ''}
              maxLength={AE_TITLE_MAX}
              readOnly={readOnly}
              onChange={text('calling_aet')}
            />
          </div>
          <SwitchField
            id={`scu-enabled-${index}`}
            label={t('inputs.enabled')}
            value={shown.enabled}
            readOnly={readOnly}
            onChange={(on) => updateDraft((draft) => setScuDestination(draft, index, 'enabled', on))}
          />
          <Button
            kind="danger--ghost"
            size="sm"
            hasIconOnly
            renderIcon={TrashCan}
            iconDescription={t('outputs.removeDestination')}
            tooltipPosition="left"
            disabled={readOnly}
            onClick={() => updateDraft((draft) => removeScuDestination(draft, index))}
          />
        </div>
      </EntryTile>
    );
  },
  (before, after) => {
    if (before.index !== after.index || before.readOnly !== after.readOnly || before.updateDraft !== after.updateDraft) {
      return false;
    }
    return sameShown(shownScuDestination(before.destination), shownScuDestination(after.destination));
  },
);
