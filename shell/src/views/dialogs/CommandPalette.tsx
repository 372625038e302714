import { useEffect, useMemo, useRef, useState } from "react";
import { motion } from "motion/react";
import { Bookmark, Globe, History, Plus, Search, Settings, Users, X } from "lucide-react";
import { api, quietly } from "../../shellApi";
import { openInternalPage } from "../../internalPages";
import { useGlass } from "../../layout/glass";
import { cn } from "../../controls/cn";
import { shellStore, useShell } from "../../store/shellStore";
import { paletteRows, type PaletteEntry, type PaletteRow } from "./paletteModel";

const COMMAND_ICONS = { "new-tab": <Plus size={14} />, "new-workspace": <Users size={14} />, settings: <Settings size={14} /> };

/** Runs one row; every path ends with the palette closed. */
export function runPaletteRow(row: PaletteRow, text: string): void {
  const s = shellStore.getState();
  const a = api();
  const active = s.state.activeWorkspaceId;
  switch (row.kind) {
    case "direct":
      if (!active) break;
      if (row.url) quietly(a.createTab({ workspaceId: active, url: row.url }), "createTab");
      else quietly(a.navGo(text), "navGo");
      break;
    case "bookmark":
    case "history":
      if (active) quietly(a.createTab({ workspaceId: active, url: row.item.url }), "createTab");
      break;
    case "main":
      runEntry(row.entry, active);
      break;
  }
  s.setShowCommandPalette(false);
}

function runEntry(e: PaletteEntry, active: string | null): void {
  const a = api();
  if (e.kind === "tab") {
    if (e.archived) quietly(a.restoreArchivedTab(e.workspaceId, e.id), "restoreArchivedTab");
    else quietly(a.switchTab(e.workspaceId, e.id), "switchTab");
  } else if (e.kind === "workspace") {
    quietly(a.switchWorkspace(e.id), "switchWorkspace");
  } else if (e.id === "new-tab") {
    if (active) quietly(a.createTab({ workspaceId: active }), "createTab");
  } else if (e.id === "new-workspace") {
    shellStore.getState().setShowWorkspaceForm({ mode: "create" });
  } else {
    quietly(openInternalPage("settings"), "opening settings");
  }
}

function RowView({ row, text, selected }: { row: PaletteRow; text: string; selected: boolean }) {
  let icon: React.ReactNode = <Globe size={14} />;
  let title = "";
  let sub = "";
  if (row.kind === "direct") {
    title = row.url ? `Open ${row.url}` : `Search the web for "${text.trim()}"`;
  } else if (row.kind === "main") {
    const e = row.entry;
    title = e.title;
    if (e.kind === "workspace") icon = <span className="h-3 w-3 rounded-[3px]" style={{ background: e.color }} />;
    else if (e.kind === "action") icon = COMMAND_ICONS[e.id];
    else sub = e.url;
  } else {
    icon = row.kind === "bookmark" ? <Bookmark size={14} /> : <History size={14} />;
    title = row.item.title || (row.kind === "history" ? row.item.url : "");
    sub = row.item.url;
  }
  return (
    <div className={cn("flex h-10 items-center gap-3 rounded-lg px-3", selected ? "bg-accent text-accent-fg" : "hover:bg-bg-raised")}>
      <span className="flex w-4 shrink-0 justify-center">{icon}</span>
      <span className="min-w-0 flex-1 leading-tight">
        <span className="block truncate text-[12.5px]">{title}</span>
        {sub ? <span className={cn("block truncate text-[11px]", selected ? "opacity-80" : "text-fg-mute")}>{sub}</span> : null}
      </span>
      {row.kind === "main" && row.entry.kind === "action" && row.entry.hint ? <span className="text-[11px] opacity-70">{row.entry.hint}</span> : null}
    </div>
  );
}

export function CommandPalette() {
  const state = useShell((s) => s.state);
  const bookmarks = useShell((s) => s.bookmarks);
  const history = useShell((s) => s.history);
  const glassOn = useGlass((g) => g.on);
  const [text, setText] = useState("");
  const [index, setIndex] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const listRef = useRef<HTMLDivElement>(null);
  // The keyboard's row stays in sight in a long list.
  useEffect(() => {
    listRef.current?.querySelector(`[data-palette-row="${index}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [index]);

  const sections = useMemo(() => paletteRows(text, state, bookmarks, history), [text, state, bookmarks, history]);
  const rows = [...sections.direct, ...sections.main, ...sections.bookmarks, ...sections.history];
  const close = () => shellStore.getState().setShowCommandPalette(false);
  const runAt = (i: number) => {
    const row = rows[i];
    if (row) runPaletteRow(row, text);
  };

  let k = 0;
  const list = (items: PaletteRow[], heading?: string) =>
    items.length ? (
      <div key={heading ?? "main"}>
        {heading ? <div className="px-3 pt-2 pb-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{heading}</div> : null}
        {items.map((row) => {
          const i = k++;
          return (
            <div
              key={i}
              role="option"
              aria-selected={i === index}
              data-palette-row={i}
              onMouseDown={(e) => {
                e.preventDefault();
                runAt(i);
              }}
            >
              <RowView row={row} text={text} selected={i === index} />
            </div>
          );
        })}
      </div>
    ) : null;

  return (
    <motion.div
      className="no-drag fixed inset-0 z-[70] flex justify-center bg-black/20"
      style={{ paddingTop: "14vh" }}
      initial={{ opacity: 0 }}
      animate={{ opacity: glassOn ? 1 : 0 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.12 }}
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <motion.div
        role="dialog"
        aria-label="Command palette"
        className="glass h-fit w-[640px] max-w-[92vw] overflow-hidden rounded-2xl text-fg shadow-panel"
        initial={{ y: -10 }}
        animate={{ y: glassOn ? 0 : -10 }}
        exit={{ y: -10 }}
        transition={{ duration: 0.15 }}
      >
        <div className="flex items-center gap-2 border-b border-border/10 px-4">
          <Search size={15} className="text-fg-mute" />
          <input
            ref={field}
            value={text}
            spellCheck={false}
            aria-label="Search"
            placeholder="Type to search tabs, bookmarks, history, or enter a URL…"
            className="h-12 min-w-0 flex-1 bg-transparent text-[14px] outline-none placeholder:text-fg-mute"
            onChange={(e) => {
              setText(e.target.value);
              setIndex(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") {
                e.preventDefault();
                setIndex((i) => Math.max(0, Math.min(rows.length - 1, i + 1)));
              } else if (e.key === "ArrowUp") {
                e.preventDefault();
                setIndex((i) => Math.max(0, i - 1));
              } else if (e.key === "Enter") {
                e.preventDefault();
                runAt(index);
              } else if (e.key === "Escape") {
                e.preventDefault();
                close();
              }
            }}
          />
          <button type="button" aria-label="Close" title="Close" onMouseDown={(e) => e.preventDefault()} onClick={close} className="text-fg-mute hover:text-fg">
            <X size={15} />
          </button>
        </div>
        <div ref={listRef} role="listbox" aria-label="Results" className="max-h-[50vh] overflow-y-auto p-1.5">
          {list(sections.direct)}
          {list(sections.main)}
          {list(sections.bookmarks, "Bookmarks")}
          {list(sections.history, "History")}
        </div>
        <div className="flex gap-4 border-t border-border/10 px-4 py-2 text-[11px] text-fg-mute">
          <span>↑ ↓ navigate</span>
          <span>↵ select</span>
          <span>esc close</span>
        </div>
      </motion.div>
    </motion.div>
  );
}
