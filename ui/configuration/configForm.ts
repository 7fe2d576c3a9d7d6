import type { ServiceConfig } from './serviceConfig';

/** The page's one edit operation: `change` alters a fresh copy of the working copy, which then replaces it. */
export type UpdateDraft = (change: (draft: ServiceConfig) => void) => void;

/** What every tab of the configuration page is given. */
export interface ConfigFormProps {
  /** The working copy, to read; a form never changes it itself. */
  config: ServiceConfig;
  updateDraft: UpdateDraft;
  /** True while a save is in flight: the fields take no edits then. */
  readOnly: boolean;
}
