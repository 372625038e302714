import { Plus, X } from "lucide-react";
import { Button, IconButton, Input, Select } from "../../controls/controls";
import { KeyRecorder } from "./KeyRecorder";
import { BOOST_ACTIONS, type BoostAction, type BoostShortcut } from "./keyCombo";

const MONO_BOX =
  "no-drag w-full resize-none rounded-md border border-border/10 bg-bg-sunken/70 p-2 font-mono text-[12px] outline-none focus:border-accent";

export function ShortcutList({ list, onChange }: { list: BoostShortcut[]; onChange: (list: BoostShortcut[]) => void }) {
  const change = (index: number, patch: Partial<BoostShortcut>) =>
    onChange(list.map((s, i) => (i === index ? { ...s, ...patch } : s)));

  return (
    <div className="flex flex-col gap-2">
      {list.map((shortcut, index) => {
        const hint = BOOST_ACTIONS.find((a) => a.id === shortcut.action)?.hint;
        return (
          <div key={index} className="flex items-start gap-2" data-shortcut={index}>
            <KeyRecorder
              value={shortcut.keys}
              inUse={list.filter((_, i) => i !== index).map((s) => s.keys)}
              onChange={(keys) => change(index, { keys })}
            />
            <Select
              aria-label="Action"
              value={shortcut.action}
              onChange={(e) => change(index, { action: e.target.value as BoostAction })}
            >
              {BOOST_ACTIONS.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.label}
                </option>
              ))}
            </Select>
            <div className="min-w-0 flex-1">
              {shortcut.action === "js" ? (
                <textarea
                  aria-label="Script"
                  spellCheck={false}
                  placeholder="document.title"
                  value={shortcut.value}
                  onChange={(e) => change(index, { value: e.target.value })}
                  className={MONO_BOX}
                  style={{ height: 64 }}
                />
              ) : hint ? (
                <Input
                  aria-label="Value"
                  placeholder={hint}
                  value={shortcut.value}
                  onChange={(e) => change(index, { value: e.target.value })}
                />
              ) : null}
            </div>
            <IconButton tooltip="Remove shortcut" onClick={() => onChange(list.filter((_, i) => i !== index))}>
              <X size={14} />
            </IconButton>
          </div>
        );
      })}
      <div>
        <Button size="sm" onClick={() => onChange([...list, { keys: "", action: "click", value: "" }])}>
          <Plus size={13} /> Add shortcut
        </Button>
      </div>
    </div>
  );
}

export { MONO_BOX };
