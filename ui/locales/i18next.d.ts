// Translation keys are checked by the compiler: a misspelt key fails the type check.
import 'i18next';
import type en from './en.json';

declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: typeof en };
    // Keys never name a namespace (the set-up turns the separator off).
    nsSeparator: false;
  }
}
