import i18next, { type i18n, type InitOptions, type ParseKeys, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './en.json';
import ptBR from './pt-BR.json';
import esES from './es-ES.json';

/** The interface shows this language from the first frame to the last; nothing switches it. */
export const ACTIVE_LANGUAGE = 'pt-BR';
/** Searched when a key is missing from the active set. */
export const FALLBACK_LANGUAGE = 'en';

/**
 * The three resource sets, bundled into the script so that no lookup ever waits.
 * Each set is one i18next namespace ("translation") whose tree holds the
 * interface's own namespaces, so a key is the whole dotted path: `nav.dashboard`.
 */
export const resources = {
  en: { translation: en },
  'pt-BR': { translation: ptBR },
  'es-ES': { translation: esES },
} satisfies Resource;

function initOptions(sets: Resource): InitOptions {
  return {
    resources: sets,
    lng: ACTIVE_LANGUAGE,
    fallbackLng: FALLBACK_LANGUAGE,
    // Resources are in memory: initialise synchronously, so the first render already has texts.
    initAsync: false,
    ns: ['translation'],
    defaultNS: 'translation',
    keySeparator: '.',
    // Keys never name an i18next namespace; a colon in a looked-up key stays part of the key.
    nsSeparator: false,
    // Values go into the page as text nodes, never as markup, so escaping would only garble them.
    // Unknown placeholders stay as written and null/undefined values give "" (i18next's own
    // behaviour with skipOnVariables on); values are never interpolated or nested again.
    interpolation: { escapeValue: false, skipOnVariables: true },
    // An empty text counts as found rather than falling back to English.
    returnEmptyString: true,
    returnNull: false,
    returnObjects: false,
    saveMissing: false,
    debug: false,
    // Lookups never suspend: there is nothing to wait for.
    react: { useSuspense: false },
  };
}

/**
 * A new, initialised i18next instance over `sets` (the bundled resource sets unless given).
 * It is not bound to React; tests use it to look up texts against altered sets.
 */
export function createI18n(sets: Resource = resources): i18n {
  const instance = i18next.createInstance();
  void instance.init(initOptions(sets));
  return instance;
}

/**
 * Sets up the page's localisation once, before the first render, and binds it to
 * react-i18next so that `useTranslation()` finds it. Later calls return the same instance.
 */
export function initI18n(): i18n {
  if (!i18next.isInitialized) {
    void i18next.use(initReactI18next).init(initOptions(resources));
  }
  return i18next;
}

/** A key of the resource sets, as the compiler knows them: `t(key)` accepts exactly these. */
export type TranslationKey = ParseKeys<'translation'>;

/**
 * Looks up a key that is only known at run time (tests of the lookup rules
 * themselves); the page's code uses typed keys.
 */
export function lookupAnyKey(instance: i18n, key: string, options?: Record<string, unknown>): string {
  return (instance.t as unknown as (key: string, options?: Record<string, unknown>) => string)(key, options);
}
