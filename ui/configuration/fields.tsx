import { Layer, NumberInput, TextInput, Toggle, Tile } from '@carbon/react';
import { useState, type ChangeEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { outOfRange, type NumberRange } from './saveRules';
import { joinAllowList, parseAllowList } from './allowList';

/**
 * A whole-number field of the configuration forms: the arrows step by 1 and
 * stay in range, a typed value is stored at once (an emptied field as 0), and
 * a value outside the range is marked (an icon, no message) but kept.
 */
export function NumberField({
  id,
  label,
  value,
  range,
  onChange,
  readOnly,
  disabled = false,
  size,
  hideSteppers = false,
}: {
  id: string;
  label: string;
  value: number;
  range: NumberRange;
  onChange: (value: number) => void;
  readOnly: boolean;
  disabled?: boolean;
  size?: 'sm' | 'md';
  /** For the narrow port boxes: the keyboard's arrows still step by 1 within the range. */
  hideSteppers?: boolean;
}) {
  return (
    <NumberInput
      id={id}
      className={hideSteppers ? 'config-number config-number--nosteppers' : 'config-number'}
      label={label}
      value={value}
      min={range.min}
      max={range.max}
      step={1}
      size={size}
      hideSteppers={hideSteppers}
      invalid={!disabled && outOfRange(value, range)}
      invalidText=""
      disabled={disabled}
      readOnly={readOnly}
      // A wheel turn over a scrolled page must not change a setting.
      disableWheel
      onChange={(_event, state) => {
        const next = typeof state.value === 'number' ? state.value : Number(state.value);
        onChange(Number.isFinite(next) ? next : 0);
      }}
    />
  );
}

/** A small switch whose two sides read `off` and `on` (by default `config.off` and `config.on`). */
export function SwitchField({
  id,
  label,
  value,
  onChange,
  readOnly,
  off,
  on,
  size = 'sm',
}: {
  id: string;
  label: string;
  value: boolean;
  onChange: (value: boolean) => void;
  readOnly: boolean;
  off?: string;
  on?: string;
  size?: 'sm' | 'md';
}) {
  const { t } = useTranslation();
  return (
    <Toggle
      id={id}
      size={size}
      labelText={label}
      labelA={off ?? t('config.off')}
      labelB={on ?? t('config.on')}
      toggled={value}
      readOnly={readOnly}
      onToggle={(checked) => {
        if (!readOnly) onChange(checked);
      }}
    />
  );
}

/**
 * A comma-separated list. The field keeps the text exactly as typed (a comma
 * at its end included) while the list it stands for goes into the document;
 * a list changed from elsewhere (a reset, a re-read) shows joined again.
 */
export function AllowListField({
  id,
  label,
  placeholder,
  list,
  onText,
  readOnly,
  disabled,
}: {
  id: string;
  label: string;
  placeholder: string;
  list: readonly string[];
  onText: (text: string) => void;
  readOnly: boolean;
  disabled: boolean;
}) {
  const [text, setText] = useState(() => joinAllowList(list));
  const [shownList, setShownList] = useState(list);
  if (shownList !== list) {
    setShownList(list);
    if (!sameList(parseAllowList(text), list)) setText(joinAllowList(list));
  }
  return (
    <TextInput
      id={id}
      labelText={label}
      placeholder={placeholder}
      value={text}
      readOnly={readOnly}
      disabled={disabled}
      onChange={(event: ChangeEvent<HTMLInputElement>) => {
        if (readOnly) return;
        setText(event.target.value);
        onText(event.target.value);
      }}
    />
  );
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

// Fields sit one layer above the surface they are on, so that they stand out from it: a form's
// tile lifts its fields, and an entry tile on it lifts its own once more.
export function FormTile({ children }: { children: ReactNode }) {
  return (
    <Tile className="config-tile">
      <Layer>{children}</Layer>
    </Tile>
  );
}

export function EntryTile({ children }: { children: ReactNode }) {
  return (
    <Tile className="config-entry">
      <Layer>{children}</Layer>
    </Tile>
  );
}
