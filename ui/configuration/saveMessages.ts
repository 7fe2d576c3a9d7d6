// The texts of a save that did not go through, for the page's red notification.
import type { TFunction } from 'i18next';
import { readObject, readText } from '../client/read';
import type { SaveRefusal } from './saveRules';

/** The red notification's text for a refused save. */
export function refusalText(t: TFunction, refusal: SaveRefusal): string {
  switch (refusal.rule) {
    case 'emptyPath':
      return t('config.validationEmptyPath', { n: refusal.n });
    case 'outputPath':
      return t('config.validationOutputPath');
    case 'scuHost':
      return t('config.validationScuHost', { n: refusal.n });
    case 'scuAet':
      return t('config.validationScuAet', { n: refusal.n });
    case 'scuPort':
      return t('errors.validationScuPort', { n: refusal.n });
    case 'scpPort':
      return `${t('config.scpSection')} \u2014 ${t('inputs.port')}: ${t('errors.portRange')}`;
    case 'range':
      return `${t('config.validationError')} \u2014 ${t(refusal.label)}: ${refusal.min}\u2013${refusal.max}`;
  }
}

/** What a 2xx reply without `ok: true` says went wrong. */
export function refusedReplyText(t: TFunction, reply: unknown): string {
  const fields = readObject(reply);
  const text = readText(fields.error) ?? readText(fields.message);
  if (text !== null && text.trim() !== '') return text;
  // The reply as the agent sent it, cut short: it is data, not part of the sentence.
  return t('config.saveNotConfirmed', { reply: (JSON.stringify(reply) ?? String(reply)).slice(0, 300) });
}
