// Where a result goes under the settings on screen: the output form's summary line and warning.

import { effectiveMode, shownFolderOutput, shownScuDestination } from './configDefaults';
import type { ServiceConfig } from './serviceConfig';

export type DeliveryWarning = 'noFolder' | 'noScu' | 'noDestination';

export interface DeliveryPlan {
  folderUsable: boolean;
  scuUsable: boolean;
  warning: DeliveryWarning | null;
}

export function deliveryPlan(config: ServiceConfig): DeliveryPlan {
  const mode = effectiveMode(config);
  const folder = config.outputs.folder;
  const folderUsable =
    (mode === 'both' || mode === 'folder_only') &&
    !!folder &&
    shownFolderOutput(folder).enabled &&
    folder.path.trim() !== '';
  const scuUsable =
    (mode === 'both' || mode === 'tps_only') &&
    config.outputs.dicom_scu.some((d) => shownScuDestination(d).enabled && d.host.trim() !== '');
  let warning: DeliveryWarning | null = null;
  if (mode === 'folder_only' && !folderUsable) warning = 'noFolder';
  else if (mode === 'tps_only' && !scuUsable) warning = 'noScu';
  else if (!folderUsable && !scuUsable) warning = 'noDestination';
  return { folderUsable, scuUsable, warning };
}
