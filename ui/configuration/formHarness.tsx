// Test support: a form of the configuration page on its own, editing a document
// the way the page does (a fresh copy, one change). Imported by tests only.
import { render } from '@testing-library/react';
import { useCallback, useEffect, useState, type ComponentType } from 'react';
import type { ConfigFormProps, UpdateDraft } from './configForm';
import { copyConfig, type ServiceConfig } from './serviceConfig';

/** A document with every required member and nothing else. */
export function smallestDocument(): ServiceConfig {
  return {
    inputs: { watch_folders: [] },
    outputs: { dicom_scu: [] },
    cloud: { api_base_url: 'https://cloud.example', upload_endpoint: 'https://cloud.example/upload' },
    auth: { keycloak_url: 'https://id.example', realm: 'r', client_id: 'c' },
    behavior: { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 },
  };
}

export function baseDocument(): ServiceConfig {
  return {
    inputs: { watch_folders: [] },
    outputs: { dicom_scu: [] },
    cloud: { api_base_url: 'https://cloud.example', upload_endpoint: 'https://cloud.example/up', dicomweb_base: null },
    auth: { keycloak_url: 'https://id.example', realm: 'velumo', client_id: 'desk' },
    behavior: { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 },
  };
}

export function renderForm(
  Form: ComponentType<ConfigFormProps>,
  document: ServiceConfig,
  options: { readOnly?: boolean } = {},
): { current: () => ServiceConfig; edits: () => number } {
  const box = { current: document, edits: 0 };
  function Harness() {
    const [config, setConfig] = useState(document);
    const updateDraft: UpdateDraft = useCallback((change) => {
      box.edits++;
      setConfig((previous) => {
        const next = copyConfig(previous);
        change(next);
        return next;
      });
    }, []);
    useEffect(() => {
      box.current = config;
    }, [config]);
    return <Form config={config} updateDraft={updateDraft} readOnly={options.readOnly ?? false} />;
  }
  render(<Harness />);
  return { current: () => box.current, edits: () => box.edits };
}

export const byId = (id: string) => document.getElementById(id) as HTMLInputElement;
