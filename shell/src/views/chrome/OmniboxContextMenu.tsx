import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { openInternalPage } from "../../internalPages";
import { quietly } from "../../shellApi";
import { cn } from "../../controls/cn";
import { useMenuLifecycle } from "../../controls/useMenuLifecycle";
import { pasteAndGoLabel } from "./omnibox";

interface Props {
  menu: { x: number; y: number };
  input: HTMLInputElement;
  onClose: () => void;
  onGo: (text: string) => void;
}

function allowed(command: string): boolean {
  try {
    return document.queryCommandEnabled(command);
  } catch {
    return true;
  }
}

export function OmniboxContextMenu({ menu, input, onClose, onGo }: Props) {
  const [clip, setClip] = useState("");
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const [state] = useState(() => ({
    selection: input.selectionStart !== input.selectionEnd,
    text: input.value.length > 0,
    undo: allowed("undo"),
    redo: allowed("redo"),
  }));

  useMenuLifecycle(ref, onClose, { closeOnBlur: true, closeOnResize: true });
  useEffect(() => {
    let alive = true;
    const read = navigator.clipboard?.readText?.();
    if (read) read.then((t) => alive && setClip(t.trim()), () => alive && setClip(""));
    return () => {
      alive = false;
    };
  }, []);

  useLayoutEffect(() => {
    const r = ref.current?.getBoundingClientRect();
    if (!r) return;
    const left = Math.max(4, Math.min(menu.x, window.innerWidth - r.width - 4));
    const top = menu.y + r.height > window.innerHeight - 4 ? Math.max(4, menu.y - r.height) : menu.y;
    setPlace({ left, top });
  }, [menu.x, menu.y]);

  const edit = (command: string, value?: string) => () => {
    input.focus();
    document.execCommand(command, false, value);
  };
  const rows: ({ label: string; hint?: string; enabled: boolean; run: () => void } | "rule")[] = [
    { label: "Undo", hint: "Ctrl+Z", enabled: state.undo, run: edit("undo") },
    { label: "Redo", hint: "Ctrl+Shift+Z", enabled: state.redo, run: edit("redo") },
    "rule",
    { label: "Cut", hint: "Ctrl+X", enabled: state.selection, run: edit("cut") },
    { label: "Copy", hint: "Ctrl+C", enabled: state.selection, run: edit("copy") },
    { label: "Paste", hint: "Ctrl+V", enabled: !!clip, run: edit("insertText", clip) },
    { label: pasteAndGoLabel(clip), enabled: !!clip, run: () => onGo(clip) },
    { label: "Delete", enabled: state.selection, run: edit("delete") },
    "rule",
    {
      label: "Select all",
      hint: "Ctrl+A",
      enabled: state.text,
      run: () => {
        input.focus();
        input.select();
      },
    },
    "rule",
    { label: "Manage search engines…", enabled: true, run: () => quietly(openInternalPage("search"), "opening search") },
  ];

  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label="Address menu"
      data-native-hole
      className="glass fixed z-[8001] max-w-[320px] min-w-[230px] rounded-xl p-1 shadow-panel"
      style={{ left: place?.left ?? menu.x, top: place?.top ?? menu.y, visibility: place ? "visible" : "hidden" }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {rows.map((row, i) =>
        row === "rule" ? (
          <div key={`r${i}`} role="separator" className="my-1 h-px bg-border/10" />
        ) : (
          <button
            key={row.label}
            type="button"
            role="menuitem"
            disabled={!row.enabled}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              row.run();
              onClose();
            }}
            className={cn(
              "flex h-8 w-full items-center justify-between gap-4 rounded-md px-2.5 text-left text-[12.5px] outline-none",
              "hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-40 disabled:hover:bg-transparent",
            )}
          >
            <span className="truncate">{row.label}</span>
            {row.hint ? <span className="shrink-0 text-[11px] text-fg-mute">{row.hint}</span> : null}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
