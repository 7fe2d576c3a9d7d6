import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readRecent } from '../client/apiRequest';
import { SUMMARY_PATH } from '../client/endpoints';
import { hostCanNotify, showDesktopNotification } from '../client/hostNotifications';
import { onOperatorAction } from '../client/operatorActions';
import { startPolling } from '../client/polling';
import { useRoutePath } from '../shared/hashRouter';
import { UNREACHABLE_AFTER_MS, createWatcher, operatorSees, type WatchEvent, type Watcher } from './watchRules';

/**
 * The watcher's own summary poll: the header does not poll the summary, and
 * a failure a few seconds late is still news. A summary the page read within
 * this period serves as well, so on the dashboard the watcher asks nothing.
 */
export const SUMMARY_WATCH_INTERVAL_MS = 10_000;

/** What the watcher reads from the header's sources. */
export interface WatchedSources {
  /** The health source's flag: the last health request succeeded. */
  connected: boolean;
  /** The last auth status reply, or null before the first. */
  authStatus: unknown;
}

function windowHasFocus(): boolean {
  return document.visibilityState !== 'hidden' && document.hasFocus();
}

/**
 * While `enabled` and inside the host, turns what the page's sources report
 * into desktop notifications (see watchRules). A host that cannot show them
 * stops the watcher for the page's life, without a message and without
 * polling.
 */
export function useNotificationWatcher(enabled: boolean, { connected, authStatus }: WatchedSources): void {
  const { t } = useTranslation();
  const route = useRoutePath();
  const watcher = useRef<Watcher | null>(null);
  const [hostRefused, setHostRefused] = useState(false);
  const active = enabled && !hostRefused && hostCanNotify();

  const apply = useEffectEvent((event: WatchEvent) => {
    const notice = watcher.current?.(event, Date.now());
    if (!notice || operatorSees(notice.kind, windowHasFocus(), route)) return;
    const title = t(`notifications.${notice.kind}`, { count: notice.count });
    showDesktopNotification(notice.kind, title).catch(() => setHostRefused(true));
  });

  useEffect(() => {
    if (!active) return;
    watcher.current = createWatcher(Date.now());
    const stopPolling = startPolling(
      () => readRecent(SUMMARY_PATH, SUMMARY_WATCH_INTERVAL_MS),
      SUMMARY_WATCH_INTERVAL_MS,
      (result) => {
        // A failed poll says nothing about the series; the health source reports the outage.
        if (result.ok) apply({ type: 'summary', reply: result.value });
      },
    );
    const stopListening = onOperatorAction((action) => apply({ type: 'operator', action }));
    return () => {
      stopPolling();
      stopListening();
      watcher.current = null;
    };
  }, [active]);

  useEffect(() => {
    if (!active) return;
    apply({ type: 'connection', connected });
    if (connected) return;
    const timer = setTimeout(() => apply({ type: 'clock' }), UNREACHABLE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [active, connected]);

  useEffect(() => {
    if (active) apply({ type: 'auth', reply: authStatus });
  }, [active, authStatus]);
}
