// Links into the cloud's web portal, built from the agent's configured API base.

export interface ExternalLink {
  testId: 'external-protocols' | 'external-admin';
  path: '/protocols' | '/settings';
}

export const EXTERNAL_LINKS: readonly ExternalLink[] = [
  { testId: 'external-protocols', path: '/protocols' },
  { testId: 'external-admin', path: '/settings' },
];

/**
 * True for an http or https address, the only kind handed to the browser:
 * an address from the agent could otherwise name a file, a script or
 * another program's scheme.
 */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\//i.test(url);
}

/**
 * The portal address for `path`, or null when the base gives none: absent,
 * blank, or not http(s).
 */
export function externalUrl(apiBaseUrl: unknown, path: string): string | null {
  if (typeof apiBaseUrl !== 'string') return null;
  const base = apiBaseUrl.trim().replace(/\/+$/, '');
  return isWebAddress(base) ? base + path : null;
}

/** `cloud.api_base_url` of a configuration document of any shape. */
export function apiBaseUrlOf(config: unknown): unknown {
  if (typeof config !== 'object' || config === null) return null;
  const cloud = (config as { cloud?: unknown }).cloud;
  if (typeof cloud !== 'object' || cloud === null) return null;
  return (cloud as { api_base_url?: unknown }).api_base_url ?? null;
}

/**
 * Opens `url` in a new browsing context, which the host hands to the default
 * browser. The new context gets no handle on this page and no referrer.
 * Anything but an http(s) address is not opened.
 */
export function openExternal(url: string): void {
  if (isWebAddress(url)) window.open(url, '_blank', 'noopener,noreferrer');
}
