// The building blocks of the settings cards.
import { createContext, useContext, useState, type ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { ChevronDown } from "lucide-react";
import { api, errorText, quietly } from "../../shellApi";
import { setting, shellStore, useShell } from "../../store/shellStore";
import type { ChoiceSetting, FlagSetting, SettingKey, Settings, TextSetting } from "../../bridge/types";
import { cn } from "../../controls/cn";
import { Input, Select, ToggleSwitch } from "../../controls/controls";

/** The card titles the current settings entry shows; null draws every card. */
export const SectionFilter = createContext<readonly string[] | null>(null);

/** A one-key settings change; the next snapshot brings the value back. */
export function writeSetting<K extends SettingKey>(key: K, value: Settings[K]): void {
  const partial: Settings = {};
  partial[key] = value;
  quietly(api().updateSettings(partial), "updateSettings");
}

export function useSetting<K extends SettingKey>(key: K): Settings[K] | undefined {
  return useShell((s) => setting(s, key));
}

export function SettingsRow({
  label,
  hint,
  error,
  children,
}: {
  label: string;
  hint?: string;
  error?: string;
  children: ReactNode;
}) {
  return (
    <div data-settings-row className="flex items-center justify-between gap-4 border-b border-border/10 py-3 last:border-b-0">
      <div className="min-w-0">
        <div className="text-[12.5px]">{label}</div>
        {hint ? <div className="mt-0.5 text-[10.5px] text-fg-mute">{hint}</div> : null}
        {error ? (
          <div role="alert" className="mt-0.5 text-[10.5px] text-danger">
            {error}
          </div>
        ) : null}
      </div>
      <div className="flex min-w-[144px] shrink-0 justify-end">{children}</div>
    </div>
  );
}

/** How a stored flag reads: some flags are on until switched off, some only once switched on. */
export const truthy = (v: unknown) => !!v;
export const unlessFalse = (v: unknown) => v !== false;
export const onlyTrue = (v: unknown) => v === true;

interface RowText {
  label: string;
  hint?: string;
}

/** A row whose switch, named like the row, turns one stored flag on and off. */
export function SwitchRow({ label, hint, settingKey, read }: RowText & { settingKey: FlagSetting; read: (v: unknown) => boolean }) {
  const value = useSetting(settingKey);
  return (
    <SettingsRow label={label} hint={hint}>
      <ToggleSwitch label={label} on={read(value)} onChange={(on) => writeSetting(settingKey, on)} />
    </SettingsRow>
  );
}

/** A row whose choice list, named like the row, picks one stored value. */
export function ChoiceRow({
  label,
  hint,
  settingKey,
  options,
  numeric = false,
  fallback,
}: RowText & {
  settingKey: ChoiceSetting;
  options: readonly (readonly [string | number, string])[];
  numeric?: boolean;
  fallback?: string | number;
}) {
  const value = useSetting(settingKey) ?? fallback;
  return (
    <SettingsRow label={label} hint={hint}>
      <ChoiceList
        label={label}
        value={String(value ?? "")}
        options={options}
        onChange={(v) => writeSetting(settingKey, numeric ? Number(v) : v)}
      />
    </SettingsRow>
  );
}

/**
 * A row whose text field takes the stored value once and writes its whole text when it loses focus.
 * A refused write puts the stored value back and says why under the label.
 */
export function FieldRow({ label, hint, settingKey, type = "text" }: RowText & { settingKey: TextSetting; type?: string }) {
  const stored = useSetting(settingKey);
  const [text] = useState(() => (typeof stored === "string" ? stored : ""));
  const [refusal, setRefusal] = useState("");
  const write = (field: HTMLInputElement) => {
    setRefusal("");
    api()
      .updateSettings({ [settingKey]: field.value })
      .catch((e: unknown) => {
        const now = setting(shellStore.getState(), settingKey);
        field.value = typeof now === "string" ? now : "";
        setRefusal(errorText(e));
      });
  };
  return (
    <SettingsRow label={label} hint={hint} error={refusal}>
      <Input aria-label={label} type={type} defaultValue={text} className="w-56" onBlur={(e) => write(e.currentTarget)} />
    </SettingsRow>
  );
}

/** Label and hint on top, the control at full width under them. */
export function StackedRow({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div data-settings-row className="border-b border-border/10 py-3 last:border-b-0">
      <div className="text-[12.5px]">{label}</div>
      {hint ? <div className="mt-0.5 text-[10.5px] text-fg-mute">{hint}</div> : null}
      <div className="mt-2">{children}</div>
    </div>
  );
}

export function Chip({ on, label, onChange }: { on: boolean; label: string; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={() => onChange(!on)}
      className={cn(
        "no-drag rounded-full border px-2.5 py-1 text-[11px] transition",
        on ? "border-accent/50 bg-accent/20 text-accent" : "border-border/15 text-fg-dim hover:bg-bg-raised",
      )}
    >
      {label}
    </button>
  );
}

export function SettingsSection({
  icon: Icon,
  title,
  collapsedByDefault = false,
  children,
}: {
  icon: LucideIcon;
  title: string;
  collapsedByDefault?: boolean;
  children: ReactNode;
}) {
  const filter = useContext(SectionFilter);
  const [open, setOpen] = useState(filter !== null || !collapsedByDefault);
  if (filter !== null && !filter.includes(title)) return null;
  return (
    <section data-settings-section={title} className="mb-4 rounded-xl border border-border/10 bg-bg-panel/60">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="no-drag flex w-full items-center gap-2 px-4 py-3 text-left"
      >
        <Icon size={14} className="text-fg-dim" />
        <span className="flex-1 text-[10.5px] font-semibold tracking-widest text-fg-dim uppercase">{title}</span>
        <ChevronDown size={14} className={cn("text-fg-mute transition", !open && "rotate-90")} />
      </button>
      {open ? <div className="px-4 pb-2">{children}</div> : null}
    </section>
  );
}

export interface SegmentOption {
  value: string;
  label: string;
  icon: LucideIcon;
}

export function SegmentedControl({
  value,
  onChange,
  options,
}: {
  value: unknown;
  onChange: (value: string) => void;
  options: readonly SegmentOption[];
}) {
  return (
    <div role="radiogroup" className="flex h-8 min-w-[144px] rounded-full bg-bg-sunken p-0.5">
      {options.map(({ value: v, label, icon: Icon }) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={value === v}
          onClick={() => onChange(v)}
          className={cn(
            "no-drag flex flex-1 items-center justify-center gap-1 rounded-full px-2.5 text-[11.5px] transition",
            value === v ? "bg-accent text-accent-fg" : "text-fg-dim hover:text-fg",
          )}
        >
          <Icon size={12} />
          {label}
        </button>
      ))}
    </div>
  );
}

/** A list of (value, label) choices. */
export function ChoiceList({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly (readonly [string | number, string])[];
  onChange: (value: string) => void;
}) {
  return (
    <Select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map(([v, l]) => (
        <option key={String(v)} value={String(v)}>
          {l}
        </option>
      ))}
    </Select>
  );
}
