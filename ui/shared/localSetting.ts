// The operator's choices that the page remembers in the web view's local
// storage (the theme, the notification switch). Storage can be missing or
// throw (disabled, old engines): a choice then reads as never made, and a
// new one applies without being remembered.

export function readLocalSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storeLocalSetting(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Not remembered; the choice itself still applies.
  }
}
