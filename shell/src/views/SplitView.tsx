import { useEffect, useRef, useState, type DragEvent } from "react";
import { Columns2, X } from "lucide-react";
import { api, errorText, quietly } from "../shellApi";
import { PAGE_EVENTS } from "../pageEvents";
import type { Workspace } from "../bridge/types";
import { activeWorkspace, setting, shellStore, useShell } from "../store/shellStore";
import { cn } from "../controls/cn";

export const SPLIT_MIN = 0.25;
export const SPLIT_MAX = 0.75;

export function splitShown(ws: Workspace | null, splitMode: unknown): boolean {
  return !!ws && splitMode !== "single" && !!ws.splitTabId && ws.splitTabId !== ws.activeTabId;
}

export function ratioAt(pointer: number, start: number, size: number): number {
  const r = size > 0 ? (pointer - start) / size : 0.5;
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, r));
}

export function SplitDivider() {
  const ws = useShell(activeWorkspace);
  const mode = useShell((s) => setting(s, "splitMode") ?? "single");
  const [pressed, setPressed] = useState(false);
  const band = useRef<HTMLDivElement>(null);
  if (!ws || !splitShown(ws, mode)) return null;
  const stacked = mode === "vertical";
  const ratio = typeof ws.splitRatio === "number" && Number.isFinite(ws.splitRatio) ? ws.splitRatio : 0.5;
  const cursor = stacked ? "row-resize" : "col-resize";

  const onMouseDown = (e: React.MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const container = band.current?.parentElement;
    if (!container) return;
    const body = document.body.style;
    const before = { cursor: body.cursor, select: body.userSelect };
    body.cursor = cursor;
    body.userSelect = "none";
    setPressed(true);
    const onMove = (m: MouseEvent) => {
      const r = container.getBoundingClientRect();
      const next = stacked ? ratioAt(m.clientY, r.top, r.height) : ratioAt(m.clientX, r.left, r.width);
      quietly(api().setSplitRatio(ws.id, next), "setSplitRatio");
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      body.cursor = before.cursor;
      body.userSelect = before.select;
      setPressed(false);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };

  const keyStep = (e: React.KeyboardEvent) => {
    const back = stacked ? "ArrowUp" : "ArrowLeft";
    const on = stacked ? "ArrowDown" : "ArrowRight";
    if (e.key !== back && e.key !== on) return;
    e.preventDefault();
    const next = Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, ratio + (e.key === on ? 0.05 : -0.05)));
    quietly(api().setSplitRatio(ws.id, next), "setSplitRatio");
  };

  const at = `${ratio * 100}%`;
  return (
    <div
      ref={band}
      data-split-divider
      role="separator"
      tabIndex={0}
      aria-label="Drag to resize · Click × to close split"
      aria-orientation={stacked ? "horizontal" : "vertical"}
      aria-valuemin={SPLIT_MIN * 100}
      aria-valuemax={SPLIT_MAX * 100}
      aria-valuenow={Math.round(ratio * 100)}
      title="Drag to resize · Click × to close split"
      onMouseDown={onMouseDown}
      onKeyDown={keyStep}
      className="no-drag group absolute z-[5] flex items-center justify-center outline-none focus-visible:ring-2 focus-visible:ring-accent"
      style={
        stacked
          ? { left: 0, right: 0, top: `calc(${at} - 3px)`, height: 6, cursor }
          : { top: 0, bottom: 0, left: `calc(${at} - 3px)`, width: 6, cursor }
      }
    >
      <span
        aria-hidden="true"
        className={cn(
          "absolute rounded-full transition-colors",
          stacked ? "top-[2px] right-4 left-4 h-0.5" : "top-4 bottom-4 left-[2px] w-0.5",
          pressed ? "bg-accent/70" : "bg-border/30 group-hover:bg-accent/50",
        )}
      />
      <button
        type="button"
        title="Close split view"
        aria-label="Close split view"
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => quietly(api().clearSplit(ws.id), "clearSplit")}
        className="relative flex h-5 w-5 items-center justify-center rounded-full bg-bg-panel text-fg-dim shadow-panel outline-none hover:text-fg focus-visible:ring-2 focus-visible:ring-accent"
      >
        <X size={12} />
      </button>
    </div>
  );
}

type Side = "right" | "left" | "bottom";

const ZONES: { side: Side; label: string; zone: string; marker: string }[] = [
  { side: "right", label: "Split right", zone: "top-0 right-0 bottom-0 w-24", marker: "top-1/2 right-3 h-24 w-14 -translate-y-1/2" },
  { side: "left", label: "Split left", zone: "top-0 bottom-0 left-0 w-24", marker: "top-1/2 left-3 h-24 w-14 -translate-y-1/2" },
  { side: "bottom", label: "Split below", zone: "right-0 bottom-0 left-0 h-20", marker: "bottom-3 left-1/2 h-14 w-24 -translate-x-1/2" },
];

export async function dropIntoSplit(ws: Workspace, tabId: string, side: Side): Promise<void> {
  const a = api();
  try {
    if (side === "left") {
      const previous = ws.activeTabId;
      await a.switchTab(ws.id, tabId);
      if (previous) await a.setSplitTab(ws.id, previous);
      return;
    }
    await a.updateSettings({ splitMode: side === "right" ? "horizontal" : "vertical" });
    await a.setSplitTab(ws.id, tabId);
  } catch (e) {
    console.debug("opening split view was refused:", errorText(e));
  }
}

export function SplitDropZones() {
  const [dragged, setDragged] = useState<string | null>(null);
  const [hover, setHover] = useState<Side | null>(null);
  const ws = useShell(activeWorkspace);

  useEffect(() => {
    const start = (e: Event) => {
      const id = (e as CustomEvent<{ tabId?: unknown } | undefined>).detail?.tabId;
      setDragged(typeof id === "string" ? id : null);
    };
    const end = () => {
      setDragged(null);
      setHover(null);
    };
    window.addEventListener(PAGE_EVENTS.tabDragStart, start);
    window.addEventListener(PAGE_EVENTS.tabDragEnd, end);
    return () => {
      window.removeEventListener(PAGE_EVENTS.tabDragStart, start);
      window.removeEventListener(PAGE_EVENTS.tabDragEnd, end);
    };
  }, []);

  if (!dragged || !ws || ws.tabs.length < 2) return null;
  return (
    <>
      {ZONES.map((z) => (
        <div
          key={z.side}
          data-split-zone={z.side}
          aria-label={z.label}
          className={cn("absolute z-30", z.zone)}
          onDragOver={(e: DragEvent) => {
            e.preventDefault();
            e.dataTransfer.dropEffect = "move";
            if (hover !== z.side) setHover(z.side);
          }}
          onDragLeave={() => setHover((h) => (h === z.side ? null : h))}
          onDrop={(e: DragEvent) => {
            e.preventDefault();
            const id = dragged;
            setDragged(null);
            setHover(null);
            const current = activeWorkspace(shellStore.getState());
            if (current && id) void dropIntoSplit(current, id, z.side);
          }}
        >
          <div
            className={cn(
              "absolute flex flex-col items-center justify-center gap-1 rounded-xl border-2 text-[10px] transition",
              z.marker,
              hover === z.side
                ? "scale-105 border-accent bg-accent/20 text-accent opacity-100"
                : "border-border/10 bg-bg-panel/60 text-fg-mute opacity-60",
            )}
          >
            <Columns2 size={16} className={z.side === "bottom" ? "rotate-90" : undefined} />
            <span>{z.label}</span>
          </div>
        </div>
      ))}
    </>
  );
}
