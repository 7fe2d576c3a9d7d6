import { Button, TextInput } from '@carbon/react';
import { Add, TrashCan } from '@carbon/icons-react';
import { memo, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { ConfigFormProps, UpdateDraft } from './configForm';
import { AllowListField, EntryTile, FormTile, NumberField, SwitchField } from './fields';
import { AE_TITLE_MAX, PORT_RANGE } from './saveRules';
import { sameShown, shownScp, shownWatchFolder } from './configDefaults';
import { addWatchFolder, enableScp, removeWatchFolder, setScp, setScpAllowList, setWatchFolder } from './configEdits';
import type { ScpSettings, WatchFolder } from './serviceConfig';

/** The watch folders and the agent's own DICOM SCP. */
export function InputsForm({ config, updateDraft, readOnly, revision = 0 }: ConfigFormProps & { revision?: number }) {
  const { t } = useTranslation();
  const folders = config.inputs.watch_folders;
  const scp = config.inputs.dicom_scp;
  return (
    <div className="config-form">
      <FormTile>
        <div className="config-tile__header">
          <h4>{t('inputs.watchFolders')}</h4>
          <Button kind="ghost" size="sm" renderIcon={Add} disabled={readOnly} onClick={() => updateDraft(addWatchFolder)}>
            {t('inputs.addFolder')}
          </Button>
        </div>
        {folders.length === 0 ? (
          <p className="empty">{t('config.noWatchFoldersAdd')}</p>
        ) : (
          <div className="config-entries">
            {folders.map((folder, index) => (
              // Entries have no identity of their own: a change goes to a position.
              <WatchFolderRow key={index} index={index} folder={folder} updateDraft={updateDraft} readOnly={readOnly} />
            ))}
          </div>
        )}
      </FormTile>

      <FormTile>
        <div className="config-tile__header">
          <h4>{t('inputs.scpConfig')}</h4>
          {!scp && (
            <Button kind="ghost" size="sm" disabled={readOnly} onClick={() => updateDraft(enableScp)}>
              {t('config.enableScp')}
            </Button>
          )}
        </div>
        {scp ? (
          <ScpRow key={revision} scp={scp} updateDraft={updateDraft} readOnly={readOnly} />
        ) : (
          <p className="empty">{t('config.scpNotConfigured')}</p>
        )}
      </FormTile>
    </div>
  );
}

interface WatchFolderRowProps {
  index: number;
  folder: WatchFolder;
  updateDraft: UpdateDraft;
  readOnly: boolean;
}

// A long list re-renders only the row that changed: every edit makes a new
// copy of the document, so rows compare what they show, not object identity.
const WatchFolderRow = memo(
  function WatchFolderRow({ index, folder, updateDraft, readOnly }: WatchFolderRowProps) {
    const { t } = useTranslation();
    const shown = shownWatchFolder(folder);
    const blank = shown.path.trim() === '';
    return (
      <EntryTile>
        <div className="config-row config-row--bottom">
          <div className="box-grow-300">
            <TextInput
              id={`folder-path-${index}`}
              labelText={t('inputs.path')}
              value={shown.path}
              invalid={blank}
              invalidText={t('config.pathRequired')}
              readOnly={readOnly}
              onChange={(event: ChangeEvent<HTMLInputElement>) => {
                const path = event.target.value;
                updateDraft((draft) => setWatchFolder(draft, index, 'path', path));
              }}
            />
          </div>
          <SwitchField
            id={`folder-enabled-${index}`}
            label={t('inputs.enabled')}
            value={shown.enabled}
            readOnly={readOnly}
            onChange={(on) => updateDraft((draft) => setWatchFolder(draft, index, 'enabled', on))}
          />
          <SwitchField
            id={`folder-recursive-${index}`}
            label={t('inputs.recursive')}
            value={shown.recursive}
            readOnly={readOnly}
            onChange={(on) => updateDraft((draft) => setWatchFolder(draft, index, 'recursive', on))}
          />
          <SwitchField
            id={`folder-delete-${index}`}
            label={t('inputs.deleteAfterUpload')}
            value={shown.delete_after_upload}
            readOnly={readOnly}
            onChange={(on) => updateDraft((draft) => setWatchFolder(draft, index, 'delete_after_upload', on))}
          />
          <Button
            kind="danger--ghost"
            size="sm"
            hasIconOnly
            renderIcon={TrashCan}
            iconDescription={t('inputs.removeFolder')}
            tooltipPosition="left"
            disabled={readOnly}
            onClick={() => updateDraft((draft) => removeWatchFolder(draft, index))}
          />
        </div>
      </EntryTile>
    );
  },
  (before, after) =>
    before.index === after.index &&
    before.readOnly === after.readOnly &&
    before.updateDraft === after.updateDraft &&
    sameShown(shownWatchFolder(before.folder), shownWatchFolder(after.folder)),
);

function ScpRow({ scp, updateDraft, readOnly }: { scp: ScpSettings; updateDraft: UpdateDraft; readOnly: boolean }) {
  const { t } = useTranslation();
  const shown = shownScp(scp);
  // The block stays and keeps its values while switched off; only its switch is usable then.
  const off = !shown.enabled;
  return (
    <div className="config-row config-row--bottom">
      <SwitchField
        id="scp-enabled"
        label={t('inputs.enabled')}
        value={shown.enabled}
        readOnly={readOnly}
        onChange={(on) => updateDraft((draft) => setScp(draft, 'enabled', on))}
      />
      <div className="box-200">
        <TextInput
          id="scp-ae-title"
          labelText={t('inputs.aeTitle')}
          value={shown.ae_title}
          maxLength={AE_TITLE_MAX}
          disabled={off}
          readOnly={readOnly && !off}
          onChange={(event: ChangeEvent<HTMLInputElement>) => {
            const text = event.target.value;
            updateDraft((draft) => setScp(draft, 'ae_title', text));
          }}
        />
      </div>
      <div className="box-140">
        <NumberField
          id="scp-port"
          label={t('inputs.port')}
          value={shown.port}
          range={PORT_RANGE}
          hideSteppers
          disabled={off}
          readOnly={readOnly && !off}
          onChange={(port) => updateDraft((draft) => setScp(draft, 'port', port))}
        />
      </div>
      <div className="box-180">
        <TextInput
          id="scp-bind-addr"
          labelText={t('inputs.bindAddr')}
          value={shown.bind_addr}
          disabled={off}
          readOnly={readOnly && !off}
          onChange={(event: ChangeEvent<HTMLInputElement>) => {
            const text = event.target.value;
            updateDraft((draft) => setScp(draft, 'bind_addr', text));
          }}
        />
      </div>
      <div className="box-grow-250">
        <AllowListField
          id="scp-allowlist"
          label={t('config.aetAllowlist')}
          placeholder={t('config.acceptAll')}
          list={shown.allowlist}
          disabled={off}
          readOnly={readOnly && !off}
          onText={(text) => updateDraft((draft) => setScpAllowList(draft, 'allowlist', text))}
        />
      </div>
      <div className="box-grow-250">
        <AllowListField
          id="scp-ip-allowlist"
          label={t('config.ipAllowlist')}
          placeholder={t('config.acceptAll')}
          list={shown.ip_allowlist}
          disabled={off}
          readOnly={readOnly && !off}
          onText={(text) => updateDraft((draft) => setScpAllowList(draft, 'ip_allowlist', text))}
        />
      </div>
    </div>
  );
}
