// The operator's desktop notification switch, remembered beside the theme.
import { readLocalSetting, storeLocalSetting } from '../shared/localSetting';

export const NOTIFICATIONS_STORAGE_KEY = 'velumo-notifications';

/** On unless the operator switched it off: only a stored "off" counts. */
export function readNotificationsSetting(): boolean {
  return readLocalSetting(NOTIFICATIONS_STORAGE_KEY) !== 'off';
}

export function storeNotificationsSetting(on: boolean): void {
  storeLocalSetting(NOTIFICATIONS_STORAGE_KEY, on ? 'on' : 'off');
}
