import type { ReactElement } from 'react';
import { AuthPage } from '../account/AuthPage';
import { AuthSettingsPanel } from '../account/AuthSettingsPanel';
import { ConfigurationPage } from '../configuration/ConfigurationPage';
import { SettingsSummaryPage } from '../configuration/SettingsSummaryPage';
import { DashboardPage } from '../monitoring/DashboardPage';
import { DiscoveredPage } from '../monitoring/DiscoveredPage';
import { DiagnosticsPage } from '../support/DiagnosticsPage';
import { LogsPage } from '../support/LogsPage';

// Exact paths only: no nesting, parameters or catch-all. A Map, so that a
// fragment such as "#constructor" can never find an inherited property.
const ROUTES: ReadonlyMap<string, ReactElement> = new Map([
  ['/', <DashboardPage />],
  ['/discovered', <DiscoveredPage />],
  // The shell joins the two pages: the configuration page's authentication tab holds the account's panel.
  ['/configuration', <ConfigurationPage authPanel={AuthSettingsPanel} />],
  ['/auth', <AuthPage />],
  ['/logs', <LogsPage />],
  ['/diagnostics', <DiagnosticsPage />],
  // Reached only by its address; the rail has no item for it.
  ['/settings', <SettingsSummaryPage />],
]);

/** The page for a route path, or null for an unknown path (an empty main area). */
export function pageFor(path: string): ReactElement | null {
  return ROUTES.get(path) ?? null;
}
