// Reading the agent's sign-in replies. They are outside input: a reply of the
// wrong shape becomes a signed-out view or a clear failure, never a tile with
// blanks or a QR code of "undefined".
import { readDisplay, readObject, readText } from '../client/read';
import type { FlowStatusReply } from '../client/sources';
import { isWebAddress } from '../shared/externalLinks';
import { parseIsoDate } from '../shared/isoDate';

/** The members of a start reply that a sign-in needs. */
export const START_MEMBERS = ['user_code', 'verification_uri', 'verification_uri_complete'] as const;

/** One started device sign-in, numbered so that status replies can be matched to it. */
export interface DeviceFlow {
  id: number;
  userCode: string;
  verificationUri: string;
  verificationUriComplete: string;
}

export type StartReading =
  | { ok: true; userCode: string; verificationUri: string; verificationUriComplete: string }
  | { ok: false; missing: string[] };

/**
 * The three texts of a start reply. A member that is absent, empty or not a
 * text is missing, and so is an address that is not http(s): the page links
 * it, draws it as a QR code and hands it to the browser.
 */
export function readStartReply(reply: unknown): StartReading {
  const fields = readObject(reply);
  const values = START_MEMBERS.map((name) => readText(fields[name]) ?? '');
  const missing = START_MEMBERS.filter(
    (name, i) => values[i] === '' || (name !== 'user_code' && !isWebAddress(values[i]!)),
  );
  if (missing.length > 0) return { ok: false, missing: [...missing] };
  const [userCode, verificationUri, verificationUriComplete] = values as [string, string, string];
  return { ok: true, userCode, verificationUri, verificationUriComplete };
}

/** True when `status` is a reply requested for sign-in `flowId` and says it is authorised. */
export function authorizedFor(status: FlowStatusReply | null, flowId: number): boolean {
  return status !== null && status.flow === flowId && readObject(status.reply).status === 'AUTHORIZED';
}

export interface Account {
  authenticated: boolean;
  /** Each null when absent, not shown as text, or empty. */
  email: string | null;
  hospitalId: string | null;
  expiresAt: string | null;
}

function nonEmpty(value: unknown): string | null {
  const text = readDisplay(value);
  return text === null || text === '' ? null : text;
}

export function readAccount(reply: unknown): Account {
  const fields = readObject(reply);
  return {
    authenticated: fields.authenticated === true,
    email: nonEmpty(fields.email),
    hospitalId: nonEmpty(fields.hospital_id),
    expiresAt: nonEmpty(fields.expires_at),
  };
}

/**
 * An agent date-time in the workstation's local time and locale format; a
 * text that is not a date-time is shown unchanged.
 */
export function localDateTime(text: string, locales?: string | string[]): string {
  const date = parseIsoDate(text);
  return date === null ? text : date.toLocaleString(locales);
}
