import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import type { TabGroup } from "../../bridge/types";
import { api, quietly } from "../../shellApi";
import { setGlassOverlay } from "../../layout/glass";
import { WORKSPACE_COLORS } from "../../store/shellStore";
import { Button, Input } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { ColorSwatches } from "../../controls/ColorSwatches";

export function savedGroupName(input: string, previous: string): string {
  return input.trim() || previous;
}

interface Props {
  workspaceId: string;
  group: TabGroup;
  anchor: { left: number; bottom: number };
  title: string;
  withKeys: boolean;
  onClose: () => void;
}

/** Name and colour of a tab group, in a small panel under its anchor. */
export function GroupEditor({ workspaceId, group, anchor, title, withKeys, onClose }: Props) {
  const [name, setName] = useState(group.name);
  const [color, setColor] = useState(group.color);
  useEffect(() => {
    void setGlassOverlay(true);
    return () => void setGlassOverlay(false);
  }, []);
  const save = () => {
    quietly(api().updateTabGroup(workspaceId, group.id, { name: savedGroupName(name, group.name), color }), "updateTabGroup");
    onClose();
  };
  return createPortal(
    <>
      <div className="fixed inset-0 z-[8000]" onMouseDown={onClose} />
      <div
        role="dialog"
        aria-label={title}
        data-native-hole
        className="glass fixed z-[8001] flex w-[220px] flex-col gap-2.5 rounded-xl p-3 shadow-panel"
        style={{ left: anchor.left, top: anchor.bottom + 4 }}
      >
        <div className="text-[12.5px] font-semibold text-fg">{title}</div>
        <Input
          autoFocus
          aria-label="Group name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={
            withKeys
              ? (e) => {
                  if (e.key === "Enter") save();
                  else if (e.key === "Escape") onClose();
                }
              : undefined
          }
        />
        <ColorSwatches
          colors={WORKSPACE_COLORS}
          value={color}
          onChange={setColor}
          className="grid grid-cols-5 gap-1.5"
          swatchClass={(_, chosen) =>
            cn(
              "h-6 w-6 justify-self-center rounded-full outline-none focus-visible:ring-2 focus-visible:ring-accent",
              chosen && "ring-2 ring-fg ring-offset-2 ring-offset-bg-panel",
            )
          }
        />
        <div className="flex justify-end gap-2">
          <Button size="sm" variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button size="sm" variant="primary" onClick={save}>
            Save
          </Button>
        </div>
      </div>
    </>,
    document.body,
  );
}
