import { QRCodeSVG } from 'qrcode.react';
import { Component, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

// The symbol follows the standard's choices: one segment of the whole text
// (numeric, alphanumeric or UTF-8 bytes), the smallest version at level L,
// the level then raised as far as that version allows, no margin of its own
// (the white holder block gives the quiet zone), black on white, and edges
// drawn without anti-aliasing so that modules stay sharp at any scale.
const QR_SETTINGS = {
  level: 'L',
  boostLevel: true,
  marginSize: 0,
  fgColor: '#000000',
  bgColor: '#FFFFFF',
} as const;

/** Shows `fallback` instead of a symbol the encoder refused (a text beyond version 40's capacity). */
class EncodeFailure extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  override render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

/**
 * The QR code of `text`, `size` pixels square, as an SVG image named by
 * `label` (an accessible name, not a tooltip).
 */
export function QrCode({ text, size, label }: { text: string; size: number; label: string }) {
  const { t } = useTranslation();
  return (
    // A new text gets a fresh try.
    <EncodeFailure key={text} fallback={<p className="qr-code__error">{t('errors.qrGeneration')}</p>}>
      <QRCodeSVG value={text} size={size} {...QR_SETTINGS} aria-label={label} className="qr-code" />
    </EncodeFailure>
  );
}
