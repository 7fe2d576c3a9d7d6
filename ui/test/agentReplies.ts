// Replies of a fully set-up agent that several page-wide tests share.

/** A configuration with every section filled in: a watch folder, the listener, a folder output and one destination. */
export const CONFIG = {
  inputs: {
    watch_folders: [{ path: '/in/ct', enabled: true, recursive: true, delete_after_upload: false }],
    dicom_scp: { enabled: true, ae_title: 'VELUMO', port: 11116, bind_addr: '0.0.0.0', allowlist: ['CT_SIM01'], ip_allowlist: [] },
  },
  outputs: {
    mode: 'both',
    folder: { path: '/out', enabled: true, naming_template: null },
    dicom_scu: [{ name: 'TPS', ae_title: 'TPS_MAIN', host: '10.0.0.5', port: 104, calling_aet: null, enabled: true }],
  },
  cloud: { api_base_url: 'https://cloud.example', upload_endpoint: 'https://cloud.example/up', dicomweb_base: null },
  auth: { keycloak_url: 'https://id.example', realm: 'velumo', client_id: 'desk' },
  behavior: { series_idle_timeout_seconds: 60, max_files_per_chunk: 500, poll_interval_secs: 30 },
};
