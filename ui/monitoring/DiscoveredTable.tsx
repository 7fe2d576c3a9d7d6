import { Button, Table, TableBody, TableCell, TableContainer, TableHead, TableHeader, TableRow } from '@carbon/react';
import { Download } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import type { DiscoveredItem } from './discoveredItems';

/** One row per discovered RTSTRUCT, each with the button that opens its delivery dialog. */
export function DiscoveredTable({
  items,
  onDeliver,
}: {
  items: readonly DiscoveredItem[];
  /** The button is handed on so that the keyboard can go back to it when the dialog closes. */
  onDeliver: (item: DiscoveredItem, button: HTMLElement) => void;
}) {
  const { t } = useTranslation();
  return (
    <TableContainer>
      <Table size="lg" useZebraStyles className="discovered-table">
        <TableHead>
          <TableRow>
            <TableHeader>{t('discovered.patientId')}</TableHeader>
            <TableHeader>{t('discovered.patientName')}</TableHeader>
            <TableHeader>{t('discovered.accession')}</TableHeader>
            <TableHeader>{t('discovered.studyDate')}</TableHeader>
            <TableHeader>{t('discovered.studyUid')}</TableHeader>
            <TableHeader />
          </TableRow>
        </TableHead>
        <TableBody>
          {items.map((item) => (
            <TableRow key={item.key}>
              <TableCell>{item.patientId}</TableCell>
              <TableCell>{item.patientName}</TableCell>
              <TableCell>{item.accession}</TableCell>
              <TableCell>{item.studyDate}</TableCell>
              <TableCell>
                <code>{item.studyUid}</code>
              </TableCell>
              <TableCell>
                <Button
                  className="discovered-deliver"
                  kind="tertiary"
                  size="sm"
                  renderIcon={Download}
                  // Without a series UID there is nothing the agent could deliver.
                  disabled={item.seriesUid === null}
                  onClick={(event) => onDeliver(item, event.currentTarget)}
                >
                  {t('discovered.deliver')}
                </Button>
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </TableContainer>
  );
}
