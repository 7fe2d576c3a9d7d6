import { afterEach, describe, expect, it } from 'vitest';
import { createElement } from 'react';
import { cleanup, render, screen } from '@testing-library/react';
import { getI18n, useTranslation } from 'react-i18next';
import type { Resource } from 'i18next';
import en from './en.json';
import ptBR from './pt-BR.json';
import esES from './es-ES.json';
import { createI18n, initI18n, lookupAnyKey, resources } from './i18n';

type Tree = { [key: string]: string | Tree };

const SETS: [string, Tree][] = [
  ['en', en],
  ['pt-BR', ptBR],
  ['es-ES', esES],
];

// The key inventory every screen codes against: namespaces in order, keys in order.
// A key inside an `installer` group is written "group.key".
const INVENTORY: [string, string][] = [
  ['app', 'name service_name version description configTitle'],
  ['nav', 'dashboard inputs outputs auth logs settings diagnostics discovered protocols admin openInBrowser externalUnavailable'],
  ['dashboard', 'title totalSeries discovered processing completed failed errorsToday errors24h pipeline paused serviceStatus connection uptime pipelineSummary'],
  ['series', 'title uid studyUid modality description patientName patient studyDate state instanceCount updated createdAt source noSeries retryAll retryOne retryFailed retryThis retrying retryQueued allStates searchPlaceholder detail metadata pipelineProgress delivered instances sopUid fileSize ingestedAt noInstances deliveries type destination started hiddenColumns'],
  ['states', 'discovered uploading uploaded processing readyToDeliver delivering delivered uploadFailed processingFailed deliveryFailed authRequired'],
  ['inputs', 'title watchFolders addFolder removeFolder path recursive enabled deleteAfterUpload scpConfig aeTitle port bindAddr allowlist scpEnabled selectWatchFolder duplicateFolder duplicateFolderTitle'],
  ['outputs', 'title localFolder folderPath folderEnabled namingTemplate scuDestinations addDestination removeDestination host calledAet callingAet modeTitle modeLegend modeBoth modeTpsOnly modeFolderOnly summaryGoesTo summaryNoDestination warnTitle warnNoFolder warnNoScu warnNoDestination preview testSelected targetFolder targetTps selectOutputFolder selectDestinationToTest newDestination'],
  ['auth', 'title status authenticated notAuthenticated login logout deviceCode scanQrCode enterCode waitingForAuth authSuccess authFailed tokenExpires refreshing loadingStatus serviceUnavailable serviceUnavailableMsg deviceAuthorization openBrowserMsg code openBrowser cancel starting email hospitalId tokenExpiresAt tokenExpiresIn tokenExpired copyLink copyCode antiPhishing codeExpired codeExpiredTitle logoutConfirm logoutConfirmTitle logoutSuccess logoutLocalOnly startIncomplete'],
  ['logs', 'title level timestamp target message filter clear autoScroll download allLevels levelInfo'],
  ['config', 'title save saved reset validationError cloudUrl uploadEndpoint dicomwebBase dicomwebBaseHelp inputs outputs auth watch_folders delete_after_send cloud behavior keycloakUrl realm clientId seriesIdleTimeout maxFilesPerChunk pollInterval noWatchFolders path recursive deleteAfter scpSection aeTitle port enabled loading yes no configurationTitle saving saveFailed savedDesc advanced on off pathRequired noWatchFoldersAdd enableScp aetAllowlist ipAllowlist acceptAll scpNotConfigured folderOutput folderNotConfigured noScuDest callingAet defaultPlaceholder namingTemplateOptional outputPath authStatus hospitalId expires loginRequired enterDeviceCode browserOpened loginDeviceFlow authConfig apiBaseUrl seriesIdleTimeoutLabel maxFilesLabel pollIntervalLabel validationEmptyPath validationOutputPath validationScuHost validationScuAet name syncTitle syncDesc syncEnabledLabel syncAutoDeliverLabel syncAutoDeliverWarningTitle syncAutoDeliverWarning syncBackfillLimitLabel syncWindowDaysLabel syncPollIntervalLabel deliveryTitle deliveryDesc deliveryRetryWindowLabel deliveryRediscoveryIntervalLabel deliveryBackoffInitialLabel deliveryBackoffMaxLabel deliveryMaxRealFailuresLabel reload reloaded reloadedMsg loadFailed leaveUnsaved notAnObject memberMissing memberWrongType saveNotConfirmed discarded'],
  ['common', 'save cancel delete edit add remove enable disable loading error success retry confirm yes no ok close name status actions disconnected toggleTheme enabled disabled checking connected updatedAt warning refresh testing copied removeSelected noSelection selectRowToRemove browse tokenRefused tokenChecking connectionPanelTitle connectionUnreachable connectionTokenRefused connectionChecking connectionPorts connectionSearching portAgent portNotAgent portRefused portNoAnswer tokenFile tokenFilePresent tokenFileMissing tokenFileUnreadable tokenFileMalformed tokenFileNoHost tokenFileWaiting tokenFileNoAnswer connectionTry hintStartService hintPortRange hintPortTaken hintTokenFile hintNoHost hintAutomatic'],
  ['errors', 'connectionFailed unauthorized notFound serverError timeout uploadFailed serviceNotRunning retryFailed serviceUnreachable aeTitleEmpty aeTitleTooLong hostEmpty invalidDestination portInvalid invalidPort portRange testFailed namingTemplateEmpty validationScuPort ipcNetwork connectionTitle unexpected qrGeneration openBrowserFailed apiBaseUrlEmpty keycloakUrlEmpty'],
  ['status', 'pending uploading processing completed failed downloading'],
  ['ui', ''],
  ['diagnostics', 'title exportTitle exportDesc exportBtn exporting purgeTitle purgeDesc purgeBtn purging purgeConfirm purgeSuccess testScp exportedTo exportFailed testScu'],
  ['installer', 'title welcome welcomeDescription license installing installed uninstalling uninstalled components.service components.configui components.dashboard prerequisites.netfx48 prerequisites.webview2 prerequisites.windows10 errors.serviceInstallFailed errors.configuiInstallFailed errors.dashboardInstallFailed errors.rollbackComplete osTooOld'],
  ['discovered', 'title subtitle none patientId patientName accession studyDate studyUid deliver delivering confirmTitle confirmBody confirmDeliver cancel queued deliveredOk'],
  ['notifications', 'toggle seriesFailed signInRequired agentUnreachable agentReachable'],
];

const NAMESPACE_COUNTS: [string, number][] = [
  ['app', 5], ['nav', 12], ['dashboard', 14], ['series', 36], ['states', 11], ['inputs', 17],
  ['outputs', 29], ['auth', 38], ['logs', 11], ['config', 97], ['common', 62], ['errors', 26],
  ['status', 6], ['ui', 0], ['diagnostics', 15], ['installer', 19], ['discovered', 16],
  ['notifications', 5],
];

const PLACEHOLDERS: Record<string, string> = {
  'config.validationEmptyPath': 'n',
  'config.validationScuHost': 'n',
  'config.validationScuAet': 'n',
  'outputs.summaryGoesTo': 'targets',
  'config.enterDeviceCode': 'code',
  'diagnostics.purgeSuccess': 'count',
  'auth.tokenExpiresIn': 'time',
  'common.updatedAt': 'time',
  'errors.validationScuPort': 'n',
  'notifications.seriesFailed': 'count',
  'series.hiddenColumns': 'columns',
  'auth.startIncomplete': 'members',
  'config.memberMissing': 'member',
  'config.memberWrongType': 'expected,member',
  'config.saveNotConfirmed': 'reply',
};

const EM_DASH_KEYS = ['nav.externalUnavailable', 'outputs.warnNoDestination', 'auth.tokenExpired'];

// Texts shown while a request runs: all end in three full stops except the delivery's ellipsis.
const BUSY_KEYS = [
  'common.loading', 'config.loading', 'config.saving', 'series.retrying', 'auth.starting',
  'auth.loadingStatus', 'auth.waitingForAuth', 'auth.refreshing', 'diagnostics.exporting',
  'diagnostics.purging', 'common.checking', 'common.testing', 'installer.installing',
  'installer.uninstalling',
];

function flatten(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([key, value]): [string, string][] =>
    typeof value === 'string' ? [[prefix + key, value]] : flatten(value, `${prefix}${key}.`),
  );
}

function placeholderNames(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}]*?)\s*\}\}/g)].map((m) => m[1] ?? '').sort();
}

const inventoryKeys = INVENTORY.flatMap(([ns, keys]) =>
  keys === '' ? [] : keys.split(' ').map((key) => `${ns}.${key}`),
);

describe('resource sets', () => {
  describe.each(SETS)('%s', (_lang, tree) => {
    const entries = flatten(tree);

    it('holds the 18 namespaces in order with their key counts', () => {
      expect(Object.keys(tree)).toEqual(NAMESPACE_COUNTS.map(([ns]) => ns));
      const counts = NAMESPACE_COUNTS.map(([ns]) => [ns, flatten({ [ns]: tree[ns] ?? {} }).length]);
      expect(counts).toEqual(NAMESPACE_COUNTS);
      expect(tree.ui).toEqual({});
    });

    // 379 keys of the original inventory, the question asked before unsaved edits are left, the
    // desktop notifications' texts, the connection tag's reason and panel, and the messages that
    // name what is wrong with a reply, the hidden columns and a reset.
    it('holds exactly the 419 inventory keys in inventory order', () => {
      expect(entries.map(([key]) => key)).toEqual(inventoryKeys);
      expect(entries).toHaveLength(419);
    });

    it('has groups only inside installer: components, prerequisites, errors', () => {
      const groups = Object.entries(tree).flatMap(([ns, node]) =>
        typeof node === 'string'
          ? [`${ns} is a text`]
          : Object.entries(node)
              .filter(([, value]) => typeof value !== 'string')
              .map(([group]) => `${ns}.${group}`),
      );
      expect(groups).toEqual(['installer.components', 'installer.prerequisites', 'installer.errors']);
    });

    it('has non-empty plain texts without markup or key references', () => {
      for (const [key, text] of entries) {
        expect(text.trim(), key).not.toBe('');
        expect(text, key).not.toMatch(/[<>]|\$t\(/);
        // Every "{{" opens a well-formed placeholder.
        expect(text.replace(/\{\{\w+\}\}/g, ''), key).not.toMatch(/\{\{|\}\}/);
      }
    });

    it('uses the em dash in exactly its three keys', () => {
      const withDash = entries.filter(([, text]) => text.includes('\u2014')).map(([key]) => key);
      expect(withDash.sort()).toEqual([...EM_DASH_KEYS].sort());
      for (const key of EM_DASH_KEYS) {
        expect(entries.find(([k]) => k === key)?.[1]).toMatch(/\S \u2014 \S/);
      }
    });

    it('uses the ellipsis character only at the end of discovered.delivering', () => {
      const withEllipsis = entries.filter(([, text]) => text.includes('\u2026'));
      expect(withEllipsis).toHaveLength(1);
      expect(withEllipsis[0]?.[0]).toBe('discovered.delivering');
      expect(withEllipsis[0]?.[1]).toMatch(/[^.\u2026]\u2026$/);
    });

    it('ends every busy text in three full stops', () => {
      const text = Object.fromEntries(entries);
      for (const key of BUSY_KEYS) expect(text[key], key).toMatch(/[^.]\.\.\.$/);
    });

    it('carries the placeholders and no others', () => {
      const found = Object.fromEntries(
        entries
          .filter(([, text]) => text.includes('{{'))
          .map(([key, text]) => [key, placeholderNames(text).join(',')]),
      );
      expect(found).toEqual(PLACEHOLDERS);
    });
  });

  it('ends the same keys in "..." in every language', () => {
    const dotted = SETS.map(([, tree]) =>
      flatten(tree).filter(([, text]) => text.endsWith('...')).map(([key]) => key),
    );
    expect(dotted[1]).toEqual(dotted[0]);
    expect(dotted[2]).toEqual(dotted[0]);
  });

  it.each([
    // [key, English, Portuguese]
    ['nav.settings', 'Settings', 'Configurações'],
    ['nav.externalUnavailable', 'Unavailable — service configuration not loaded', 'Indisponível — configuração do serviço não carregada'],
    ['dashboard.paused', 'PAUSED', 'PAUSADO'],
    ['series.instanceCount', 'Instance Count', 'Quantidade de Instâncias'],
    ['series.retryQueued', 'Retry queued', 'Retentativa agendada'],
    ['discovered.delivering', 'Delivering…', 'Entregando…'],
    ['discovered.accession', 'Accession #', 'Accession'],
    ['config.validationEmptyPath', 'Watch folder {{n}} has an empty path.', 'Pasta {{n}} tem caminho vazio.'],
    ['config.noWatchFoldersAdd', 'No watch folders configured. Click "Add Folder" to add one.', 'Nenhuma pasta monitorada. Clique em "Adicionar Pasta" para adicionar.'],
    ['config.on', 'On', 'Sim'],
    ['config.off', 'Off', 'Não'],
    ['outputs.warnNoDestination', 'No usable delivery destination — the RTSTRUCT will not be delivered anywhere.', 'Nenhum destino de entrega utilizável — o RTSTRUCT não será entregue em lugar nenhum.'],
    ['config.dicomwebBaseHelp', 'Path/URL for RTSTRUCT discovery & download. Relative paths resolve against the API Base URL. Leave empty to use the default (/api/dicomweb).', 'Caminho/URL para descoberta e download do RTSTRUCT. Caminhos relativos resolvem contra a URL Base da API. Vazio usa o padrão (/api/dicomweb).'],
    ['config.maxFilesLabel', 'Max Files per Chunk', 'Máx. Arquivos por Lote'],
    ['common.enabled', 'Enabled', 'Ativado'],
    ['auth.tokenExpiresAt', 'Token expires', 'Token expira em'],
    ['auth.tokenExpired', 'Token expired — log in again', 'Token expirado — faça login novamente'],
    ['auth.antiPhishing', "Warning: continue only if you started this login on this computer. Never enter the code on another device at someone else's request.", 'Atenção: continue somente se você iniciou o login neste computador. Nunca insira o código em outro dispositivo por solicitação de terceiros.'],
    ['logs.timestamp', 'Timestamp', 'Data/Hora'],
    ['diagnostics.purgeSuccess', 'Purged {{count}} series', '{{count}} séries removidas'],
    ['diagnostics.exportFailed', 'Failed to export diagnostics', 'Erro ao exportar diagnóstico'],
  ])('%s reads exactly as specified', (key, english, portuguese) => {
    const lookup = (tree: Tree) => Object.fromEntries(flatten(tree))[key];
    expect(lookup(en)).toBe(english);
    expect(lookup(ptBR)).toBe(portuguese);
  });

  it.each([
    ['states.authRequired', 'Authentication Required'],
    ['errors.validationScuPort', 'SCU destination {{n}} has an invalid port (1-65535).'],
    ['installer.components.dashboard', 'Dashboard (requires Windows 10 or later)'],
    ['installer.osTooOld', 'Velumo requires Windows Server 2012 / Windows 8.1 (x64) or later. This system is not supported.'],
  ])('%s reads exactly as specified in English', (key, english) => {
    expect(Object.fromEntries(flatten(en))[key]).toBe(english);
  });
});

describe('lookup', () => {
  const i18n = createI18n();
  const t = i18n.t;
  const tEn = i18n.getFixedT('en');

  it('knows the keys at compile time: a misspelt key fails the type check', () => {
    // @ts-expect-error -- not a key of the resource sets; this line fails tsc if keys stop being typed
    expect(t('dashbord.title')).toBe('dashbord.title');
  });

  it('searches pt-BR, then pt, then en', () => {
    expect(i18n.language).toBe('pt-BR');
    expect(i18n.languages).toEqual(['pt-BR', 'pt', 'en']);
    expect(t('nav.settings')).toBe('Configurações');
    expect(t('installer.components.service')).toBe('Serviço Velumo (obrigatório)');
  });

  it.each(['nav.dashbaord', 'nope', 'ns:key.with:colons', 'nav', 'installer.components'])(
    'shows the key itself for %s, which holds no text',
    (key) => {
      expect(lookupAnyKey(i18n, key)).toBe(key);
    },
  );

  function without(tree: Tree, ns: string, key: string): Tree {
    const copy = structuredClone(tree);
    delete (copy[ns] as Tree)[key];
    return copy;
  }

  it('falls back to English for a key missing from pt-BR, and to the key when English lacks it too', () => {
    const ptOnlyMissing = createI18n({
      en: { translation: en },
      'pt-BR': { translation: without(ptBR, 'nav', 'protocols') },
      'es-ES': { translation: esES },
    });
    expect(ptOnlyMissing.t('nav.protocols')).toBe('Protocols');
    expect(ptOnlyMissing.t('nav.admin')).toBe('Admin');

    const bothMissing = createI18n({
      en: { translation: without(en, 'nav', 'protocols') },
      'pt-BR': { translation: without(ptBR, 'nav', 'protocols') },
      'es-ES': { translation: esES },
    });
    expect(bothMissing.t('nav.protocols')).toBe('nav.protocols');
  });

  it('counts an empty text as found rather than falling back', () => {
    const sets: Resource = {
      en: { translation: { nav: { admin: 'Admin' } } },
      'pt-BR': { translation: { nav: { admin: '' } } },
    };
    expect(createI18n(sets).t('nav.admin')).toBe('');
  });

  it.each([
    // [language, count, expected]
    ['pt-BR', 1, '1 séries removidas'],
    ['pt-BR', 0, '0 séries removidas'],
    ['pt-BR', 2, '2 séries removidas'],
    ['pt-BR', 1234567, '1234567 séries removidas'],
    ['en', 1, 'Purged 1 series'],
    ['en', 3, 'Purged 3 series'],
    ['en', undefined, 'Purged  series'],
    ['pt-BR', undefined, ' séries removidas'],
    ['en', null, 'Purged  series'],
  ])('gives diagnostics.purgeSuccess in %s with count %s the one form "%s"', (lang, count, expected) => {
    expect(i18n.getFixedT(lang)('diagnostics.purgeSuccess', { count })).toBe(expected);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a placeholder with no value given stays as written', {}, 'SCU destination {{n}} has an empty host.'],
    ['an undefined value gives empty text', { n: undefined }, 'SCU destination  has an empty host.'],
    ['a null value gives empty text', { n: null }, 'SCU destination  has an empty host.'],
    ['numbers are plain digits', { n: 12345.5 }, 'SCU destination 12345.5 has an empty host.'],
    ['markup characters are not escaped', { n: '<b>O\'Brien & "Co"</b>' }, 'SCU destination <b>O\'Brien & "Co"</b> has an empty host.'],
    ['a value is not interpolated again', { n: '{{n}}' }, 'SCU destination {{n}} has an empty host.'],
    ['a value is not resolved as a key reference', { n: '$t(nav.dashboard)' }, 'SCU destination $t(nav.dashboard) has an empty host.'],
    ['other named values are ignored', { m: 4 }, 'SCU destination {{n}} has an empty host.'],
  ])('placeholders: %s', (_case, values, expected) => {
    expect(tEn('config.validationScuHost', values)).toBe(expected);
  });

  it('keeps the placeholder of a lookup made without values', () => {
    expect(tEn('config.validationScuHost')).toBe('SCU destination {{n}} has an empty host.');
  });

  it('ignores blanks inside the braces', () => {
    const spaced = createI18n({
      en: { translation: { x: { y: 'A {{ n }} B {{n}} C {{  n}}' } } },
    });
    expect(lookupAnyKey(spaced, 'x.y', { n: 7 })).toBe('A 7 B 7 C 7');
    expect(lookupAnyKey(spaced, 'x.y')).toBe('A {{ n }} B {{n}} C {{  n}}');
  });

  it('fills the Portuguese texts of the screens', () => {
    expect(t('config.validationEmptyPath', { n: 2 })).toBe('Pasta 2 tem caminho vazio.');
    expect(t('outputs.summaryGoesTo', { targets: 'Pasta de Saída + Destinos DICOM SCU' })).toBe(
      'Este RTSTRUCT irá para: Pasta de Saída + Destinos DICOM SCU',
    );
    expect(t('config.enterDeviceCode', { code: 'ABCD-EFGH' })).toBe('Insira o código ABCD-EFGH no navegador.');
    const mode = 'TpsOnly';
    expect(t(`outputs.mode${mode}`)).toBe('Somente TPS (DICOM SCU)');
  });

  it('uses the bundled sets by default', () => {
    expect(resources['pt-BR'].translation).toBe(ptBR);
  });
});

describe('page set-up', () => {
  afterEach(cleanup);

  it('binds one pt-BR instance to React, whatever the browser language', () => {
    expect(navigator.language).not.toBe('pt-BR');
    const page = initI18n();
    expect(initI18n()).toBe(page);
    expect(getI18n()).toBe(page);
    expect(page.language).toBe('pt-BR');
    expect(page.resolvedLanguage).toBe('pt-BR');

    function Title() {
      const { t } = useTranslation();
      return createElement('h2', null, t('nav.externalUnavailable'), ' ', t('series.searchPlaceholder'));
    }
    render(createElement(Title));
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent(
      'Indisponível — configuração do serviço não carregada Buscar paciente, modalidade, UID...',
    );
  });

  it('puts a value with markup into the page as text', () => {
    function Name() {
      const { t } = useTranslation();
      return createElement('p', { 'data-testid': 'p' }, t('config.validationScuHost', { n: '<img src=x>' }));
    }
    render(createElement(Name));
    const p = screen.getByTestId('p');
    expect(p).toHaveTextContent('Destino SCU <img src=x> tem host vazio.');
    expect(p.querySelector('img')).toBeNull();
  });
});
