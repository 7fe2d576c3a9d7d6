// Desktop notifications through the host's bridge. The page composes the
// text; the host shows it as plain text and brings the window up on the
// notification's page when it is clicked.

/** The news the host can announce; each kind fixes the page a click opens. */
export type NotificationKind = 'seriesFailed' | 'signInRequired' | 'agentUnreachable' | 'agentReachable';

export const NOTIFY_COMMAND = 'show_notification';

/** True when the page runs inside the host, which can show notifications. */
export function hostCanNotify(): boolean {
  return typeof window.__VELUMO_HOST__?.invoke === 'function';
}

/**
 * Asks the host to show one notification (only where hostCanNotify). Fulfils
 * once the desktop took it; rejects with the host's text when it cannot (no
 * notification service, or a text it refuses).
 */
export async function showDesktopNotification(kind: NotificationKind, title: string): Promise<void> {
  await window.__VELUMO_HOST__?.invoke(NOTIFY_COMMAND, { kind, title });
}
