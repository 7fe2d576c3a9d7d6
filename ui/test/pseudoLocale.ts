// A test-only language whose every text is the English one between markers, and
// a check that every text on screen is either such a text, data from a reply, or
// one of the few texts fixed in English. It is never part of the page.
import i18next from 'i18next';
import { vi } from 'vitest';
import en from '../locales/en.json';
import { ACTIVE_LANGUAGE } from '../locales/i18n';
import { localDateTime } from '../account/deviceFlow';
import { formatBytes, formatTimestamp } from '../monitoring/format';
import { shortTimestamp } from '../support/logEntries';

export const PSEUDO_LANGUAGE = 'x-pseudo';
const OPEN = '⟦';
const CLOSE = '⟧';

type Tree = { [key: string]: string | Tree };

function wrapAll(tree: Tree): Tree {
  return Object.fromEntries(
    Object.entries(tree).map(([key, value]) => [key, typeof value === 'string' ? `${OPEN}${value}${CLOSE}` : wrapAll(value)]),
  );
}

/** What the page shows for a key in the pseudo language (known before the language is switched to). */
export function pseudo(key: string, values?: Record<string, unknown>): string {
  const english = i18next.getFixedT('en') as unknown as (k: string, v?: object) => string;
  return `${OPEN}${english(key, values)}${CLOSE}`;
}

/** Makes the page's texts the pseudo language's; the returned function goes back to the active one. */
export async function switchToPseudoLocale(): Promise<() => Promise<void>> {
  i18next.addResourceBundle(PSEUDO_LANGUAGE, 'translation', wrapAll(en as Tree), true, true);
  await i18next.changeLanguage(PSEUDO_LANGUAGE);
  return async () => {
    await i18next.changeLanguage(ACTIVE_LANGUAGE);
  };
}

/**
 * Everything the agent answered, as the texts a page may show of it: every
 * text and number of a JSON reply (and the dates and sizes made of them), a
 * reply's plain body, a network failure's message. Call after the fake agent
 * is installed; it watches every request from then on.
 */
export function recordReplyData(): Set<string> {
  const data = new Set<string>();
  const add = (text: string) => {
    if (text.trim() !== '') data.add(text);
  };
  const walk = (value: unknown): void => {
    if (typeof value === 'string') {
      for (const shown of [value, formatTimestamp(value), localDateTime(value), shortTimestamp(value)]) add(shown);
    } else if (typeof value === 'number') {
      add(String(value));
      add(formatBytes(value));
    } else if (Array.isArray(value)) {
      value.forEach(walk);
    } else if (typeof value === 'object' && value !== null) {
      Object.values(value).forEach(walk);
    }
  };
  const fakeAgent = globalThis.fetch;
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    try {
      const reply = await fakeAgent(input, init);
      const body = await reply.clone().text();
      try {
        walk(JSON.parse(body));
      } catch {
        add(body);
      }
      return reply;
    } catch (failure) {
      add((failure as Error).message);
      throw failure;
    }
  });
  return data;
}

export interface TextRules {
  /** Texts that may appear anywhere: data from replies. */
  data: Iterable<string>;
  /** Texts fixed in English in every language, whole or as patterns. */
  fixedEnglish: readonly (string | RegExp)[];
  /** Parts of the page whose every text is fixed English: no translated text may appear in them. */
  englishRegions: readonly string[];
}

/** The texts the user meets in an element: its text nodes and the attributes read out or shown. */
const SPOKEN_ATTRIBUTES = ['aria-label', 'title', 'placeholder', 'alt', 'aria-description'];

function describe(element: Element | null): string {
  if (element === null) return '(message box)';
  const label = element.getAttribute('aria-label') ?? element.id;
  return `<${element.tagName.toLowerCase()}${label ? ` "${label}"` : ''}>`;
}

const wordsOf = (text: string) => text.split(/[^\p{L}\p{N}_]+/u).filter((word) => /\p{L}/u.test(word));

/**
 * Why a text is not in the interface's language, or null when it is: outside
 * the English regions it must be translated texts, fixed English texts, words
 * of the replies' data, addresses, digits, punctuation and blanks only (a value
 * may be drawn a word at a time); inside them no translated text at all.
 */
export function textProblem(text: string, inEnglishRegion: boolean, rules: TextRules, dataWords: ReadonlySet<string>): string | null {
  if (text.trim() === '') return null;
  if (inEnglishRegion) return text.includes(OPEN) ? 'translated text inside a part fixed in English' : null;
  // Translated texts, innermost first: a placeholder may hold another translated text.
  let rest = text;
  for (let before = ''; before !== rest; ) {
    before = rest;
    rest = rest.replace(/⟦[^⟦⟧]*⟧/g, ' ');
  }
  // Longest first, so that "Processing Failed" goes whole before "Processing" could.
  const fixedTexts = [...rules.fixedEnglish].sort((a, b) => String(b).length - String(a).length);
  for (const fixed of fixedTexts) rest = typeof fixed === 'string' ? rest.split(fixed).join(' ') : rest.replace(fixed, ' ');
  // Addresses and paths are in no language.
  rest = rest.replace(/(?:\w+:)?\/\S*/g, ' ');
  const foreign = wordsOf(rest).filter((word) => !dataWords.has(word));
  return foreign.length === 0 ? null : `not translated: ${foreign.join(' ')}`;
}

/** Every text on the page (and in the message boxes it opened) that is not in the interface's language. */
export function untranslatedTexts(root: Element, messages: readonly string[], rules: TextRules): string[] {
  const problems: string[] = [];
  const dataWords = new Set([...rules.data].flatMap(wordsOf));
  const inEnglish = (element: Element | null) => rules.englishRegions.some((selector) => element?.closest(selector));
  const check = (text: string, where: Element | null) => {
    const problem = textProblem(text, inEnglish(where), rules, dataWords);
    if (problem !== null) problems.push(`${describe(where)} ${JSON.stringify(text)}: ${problem}`);
  };
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let node: Node | null = walker.currentNode; node !== null; node = walker.nextNode()) {
    if (node instanceof Element) {
      if (node.tagName === 'SCRIPT' || node.tagName === 'STYLE') continue;
      for (const name of SPOKEN_ATTRIBUTES) {
        const value = node.getAttribute(name);
        if (value !== null) check(value, node);
      }
    } else if (node.parentElement?.tagName !== 'SCRIPT' && node.parentElement?.tagName !== 'STYLE') {
      check(node.textContent ?? '', node.parentElement);
    }
  }
  for (const message of messages) check(message, null);
  return problems;
}
