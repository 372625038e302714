import { Save } from "lucide-react";
import { useState } from "react";
import { cn } from "../../controls/cn";
import { Button, Input } from "../../controls/controls";
import { MONO_BOX, ShortcutList } from "./ShortcutList";
import { shortcutIsValid, type Boost } from "./keyCombo";

type EditorTab = "css" | "js" | "shortcuts";

const CSS_PLACEHOLDER = "/* CSS to inject */\nbody { background: #000; }";
const JS_PLACEHOLDER = '// JS to inject\nconsole.log("boost!");';

interface BoostEditorProps {
  boost: Boost;
  onSave: (boost: Boost) => void;
  onCancel: () => void;
}

export function BoostEditor({ boost, onSave, onCancel }: BoostEditorProps) {
  const [origin, setOrigin] = useState(boost.origin ?? "");
  const [label, setLabel] = useState(boost.label ?? "");
  const [css, setCss] = useState(boost.css ?? "");
  const [js, setJs] = useState(boost.js ?? "");
  const [shortcuts, setShortcuts] = useState(boost.shortcuts ?? []);
  const [tab, setTab] = useState<EditorTab>("css");

  const invalid = shortcuts.some((s) => !shortcutIsValid(s));
  const footer = invalid
    ? "Give each shortcut its keys and what to do."
    : tab === "js"
      ? "Runs when a page opens. Open pages need a reload after a change."
      : "Changes show on open pages as soon as you save.";
  const tabs: [EditorTab, string][] = [
    ["css", "CSS"],
    ["js", "JavaScript"],
    ["shortcuts", shortcuts.length ? `Shortcuts (${shortcuts.length})` : "Shortcuts"],
  ];

  const save = () => {
    const o = origin.trim();
    onSave({ ...boost, origin: o, label: label.trim() || o, css, js, shortcuts });
  };

  return (
    <div className="flex flex-col gap-3 p-3" data-boost-editor>
      <div className="flex gap-2">
        <Input
          aria-label="Site"
          placeholder="example.com, *.example.com or * for all sites"
          value={origin}
          onChange={(e) => setOrigin(e.target.value)}
        />
        <Input aria-label="Label" placeholder="Label" className="w-40" value={label} onChange={(e) => setLabel(e.target.value)} />
      </div>
      <div role="tablist" className="flex gap-1 self-start rounded-full bg-bg-sunken/70 p-0.5">
        {tabs.map(([id, text]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            onClick={() => setTab(id)}
            className={cn(
              "no-drag h-6 rounded-full px-3 text-[11.5px] outline-none focus-visible:ring-2 focus-visible:ring-accent",
              tab === id ? "bg-accent text-accent-fg" : "text-fg-dim hover:text-fg",
            )}
          >
            {text}
          </button>
        ))}
      </div>
      {tab === "shortcuts" ? (
        <ShortcutList list={shortcuts} onChange={setShortcuts} />
      ) : (
        <textarea
          aria-label={tab === "css" ? "CSS" : "JavaScript"}
          spellCheck={false}
          placeholder={tab === "css" ? CSS_PLACEHOLDER : JS_PLACEHOLDER}
          value={tab === "css" ? css : js}
          onChange={(e) => (tab === "css" ? setCss : setJs)(e.target.value)}
          className={MONO_BOX}
          style={{ height: 128 }}
        />
      )}
      <div className="flex items-center justify-between gap-3">
        <span className={cn("text-[11px]", invalid ? "text-danger" : "text-fg-mute")}>{footer}</span>
        <div className="flex shrink-0 gap-2">
          <Button size="sm" variant="ghost" onClick={onCancel}>
            Cancel
          </Button>
          <Button size="sm" variant="primary" disabled={!origin.trim() || invalid} onClick={save}>
            <Save size={13} /> Save
          </Button>
        </div>
      </div>
    </div>
  );
}
