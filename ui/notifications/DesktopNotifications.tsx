import { Toggle } from '@carbon/react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readNotificationsSetting, storeNotificationsSetting } from './notificationSetting';
import { useNotificationWatcher, type WatchedSources } from './useNotificationWatcher';

/**
 * The header's desktop notification switch, and the page-wide watcher it
 * turns on and off. The watcher reads the header's own sources, so it costs
 * no request beyond its summary poll.
 */
export function DesktopNotifications(sources: WatchedSources) {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState(readNotificationsSetting);
  useNotificationWatcher(enabled, sources);

  return (
    <div className="header-notifications">
      {/* hideLabel puts the label beside the switch instead of above it. */}
      <Toggle
        id="desktop-notifications"
        size="sm"
        hideLabel
        labelText={t('notifications.toggle')}
        toggled={enabled}
        onToggle={(on) => {
          storeNotificationsSetting(on);
          setEnabled(on);
        }}
      />
    </div>
  );
}
