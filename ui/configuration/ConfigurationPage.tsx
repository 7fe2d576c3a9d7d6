import { Button, InlineNotification, Tab, TabList, TabPanel, TabPanels, Tabs } from '@carbon/react';
import { Reset, Save } from '@carbon/icons-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '../client/apiRequest';
import { readObject } from '../client/read';
import { useConfigSource } from '../client/useConfigSource';
import { useLeaveGuard } from '../shared/hashRouter';
import { AdvancedForm } from './AdvancedForm';
import type { ConfigFormProps, UpdateDraft } from './configForm';
import { InputsForm } from './InputsForm';
import { OutputsForm } from './OutputsForm';
import { refusalText, refusedReplyText } from './saveMessages';
import { saveRefusal } from './saveRules';
import { problemText, readServiceConfig } from './readServiceConfig';
import { copyConfig, type ServiceConfig } from './serviceConfig';

/** How long the saved notice stays. */
export const SAVED_NOTICE_MS = 3000;

export interface ConfigurationPageProps {
  /** The third tab's panel; without it the tab holds an empty panel. */
  authPanel?: ComponentType<ConfigFormProps>;
}

/**
 * The agent's configuration: a working copy edited on four tabs, reset to the
 * document as loaded, and saved whole once the save rules pass.
 */
export function ConfigurationPage({ authPanel }: ConfigurationPageProps) {
  const { t } = useTranslation();
  const source = useConfigSource();
  const [errorClosed, setErrorClosed] = useState(false);

  if (source.loading) {
    return (
      <div className="page-content">
        <p>{t('config.loading')}</p>
      </div>
    );
  }
  if (source.error !== null) {
    return (
      <div className="page-content">
        {!errorClosed && (
          <InlineNotification
            kind="error"
            title={t('common.error')}
            subtitle={source.error}
            statusIconDescription={t('common.error')}
            onCloseButtonClick={() => setErrorClosed(true)}
          />
        )}
      </div>
    );
  }
  // Loading ended without an error, so the agent's reply is there.
  return <LoadedConfiguration reply={source.data} source={source} authPanel={authPanel} />;
}

function LoadedConfiguration({
  reply,
  source,
  authPanel,
}: {
  reply: unknown;
  source: ReturnType<typeof useConfigSource>;
  authPanel: ComponentType<ConfigFormProps> | undefined;
}) {
  const { t } = useTranslation();
  const read = useMemo(() => readServiceConfig(reply), [reply]);
  if (read.config === null) {
    // A document the forms cannot show is never edited, so nothing is ever sent back.
    return (
      <div className="page-content">
        <InlineNotification
          kind="error"
          hideCloseButton
          title={t('config.loadFailed')}
          subtitle={problemText(t, read.problem)}
          statusIconDescription={t('common.error')}
        />
      </div>
    );
  }
  return <ConfigurationEditor loaded={read.config} updateConfig={source.updateConfig} authPanel={authPanel} />;
}

function ConfigurationEditor({
  loaded,
  updateConfig,
  authPanel: AuthPanel,
}: {
  loaded: ServiceConfig;
  updateConfig: (document: object) => Promise<unknown>;
  authPanel: ComponentType<ConfigFormProps> | undefined;
}) {
  const { t } = useTranslation();
  // The edited copy; null while there are no unsaved changes, and the working
  // copy is then the loaded document (a re-read one after a save).
  const [edited, setEdited] = useState<ServiceConfig | null>(null);
  const fresh = useMemo(() => copyConfig(loaded), [loaded]);
  const working = edited ?? fresh;
  const dirty = edited !== null;
  // Changes every time the working copy is taken again from the loaded document.
  const [revision, setRevision] = useState(0);

  const [message, setMessage] = useState<{ text: string; seq: number } | null>(null);
  // The save whose notice is shown: a timer hides only its own save's notice.
  const [savedNotice, setSavedNotice] = useState<number | null>(null);
  const [discarded, setDiscarded] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const seq = useRef(0);

  // Save and Reset disable themselves when they are done, which would drop the
  // keyboard focus onto the page: it goes to the notice that tells the result.
  const notices = useRef<HTMLDivElement>(null);
  const [resultShown, setResultShown] = useState(0);
  useEffect(() => {
    if (resultShown > 0) notices.current?.querySelector<HTMLElement>('[tabindex="-1"]')?.focus();
  }, [resultShown]);
  const showResult = () => setResultShown((n) => n + 1);

  // The notice's timer lives as long as that notice: a later save, an edit or
  // leaving the page ends it, and nothing is started once the page is gone.
  useEffect(() => {
    if (savedNotice === null) return;
    const timer = setTimeout(() => setSavedNotice((shown) => (shown === savedNotice ? null : shown)), SAVED_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [savedNotice]);

  // Asked natively by the host before unsaved edits are left behind.
  useLeaveGuard(dirty, t('config.leaveUnsaved'));

  const updateDraft: UpdateDraft = useCallback(
    (change) => {
      // The forms are read-only during a save; an edit then would be lost when the save ends.
      if (savingNow.current) return;
      setEdited((previous) => {
        const next = copyConfig(previous ?? loaded);
        change(next);
        return next;
      });
      setSavedNotice(null);
      setDiscarded(false);
    },
    [loaded],
  );

  const showMessage = (text: string) => {
    setMessage({ text, seq: ++seq.current });
    showResult();
  };

  const reset = () => {
    setEdited(null);
    setRevision((r) => r + 1);
    setMessage(null);
    setSavedNotice(null);
    setDiscarded(true);
    showResult();
  };

  const save = async () => {
    if (savingNow.current || edited === null) return;
    setMessage(null);
    setSavedNotice(null);
    setDiscarded(false);
    const refusal = saveRefusal(edited);
    if (refusal) {
      showMessage(refusalText(t, refusal));
      return;
    }
    const id = ++seq.current;
    savingNow.current = true;
    setSaving(true);
    try {
      const reply = await updateConfig(edited);
      // A reply that does not say ok is a failure: the edits stay for another try.
      if (readObject(reply).ok !== true) {
        showMessage(refusedReplyText(t, reply));
        return;
      }
      setEdited(null);
      setRevision((r) => r + 1);
      setSavedNotice(id);
      showResult();
    } catch (failure) {
      showMessage(errorMessage(failure) || t('errors.unexpected'));
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  const formProps: ConfigFormProps = { config: working, updateDraft, readOnly: saving };

  return (
    <div className="page-content config-page">
      <div className="page-header">
        <h2>{t('config.configurationTitle')}</h2>
        <div className="page-actions">
          <Button kind="secondary" size="md" renderIcon={Reset} disabled={!dirty || saving} onClick={reset}>
            {t('config.reset')}
          </Button>
          <Button kind="primary" size="md" renderIcon={Save} disabled={!dirty || saving} onClick={() => void save()}>
            {saving ? t('config.saving') : t('config.save')}
          </Button>
        </div>
      </div>
      <div ref={notices}>
        {message && (
          <InlineNotification
            key={message.seq}
            className="config-notice"
            kind="error"
            title={t('config.saveFailed')}
            subtitle={message.text}
            statusIconDescription={t('common.error')}
            tabIndex={-1}
            onCloseButtonClick={() => setMessage(null)}
          />
        )}
        {savedNotice !== null && (
          <InlineNotification
            key={savedNotice}
            className="config-notice"
            kind="success"
            title={t('config.saved')}
            subtitle={t('config.savedDesc')}
            statusIconDescription={t('common.success')}
            tabIndex={-1}
            onCloseButtonClick={() => setSavedNotice(null)}
          />
        )}
        {discarded && (
          <InlineNotification
            className="config-notice"
            kind="success"
            lowContrast
            title={t('config.discarded')}
            statusIconDescription={t('common.success')}
            tabIndex={-1}
            onCloseButtonClick={() => setDiscarded(false)}
          />
        )}
      </div>
      <Tabs>
        <TabList aria-label={t('config.configurationTitle')}>
          <Tab>{t('config.inputs')}</Tab>
          <Tab>{t('config.outputs')}</Tab>
          <Tab>{t('config.auth')}</Tab>
          <Tab>{t('config.advanced')}</Tab>
        </TabList>
        {/* Every panel is built at once; only the selected one is visible. */}
        <TabPanels>
          <TabPanel className="config-tab-panel">
            <InputsForm {...formProps} revision={revision} />
          </TabPanel>
          <TabPanel className="config-tab-panel">
            <OutputsForm {...formProps} />
          </TabPanel>
          <TabPanel className="config-tab-panel">{AuthPanel ? <AuthPanel {...formProps} /> : null}</TabPanel>
          <TabPanel className="config-tab-panel">
            <AdvancedForm {...formProps} />
          </TabPanel>
        </TabPanels>
      </Tabs>
    </div>
  );
}
