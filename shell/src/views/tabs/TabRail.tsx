import { useEffect, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from "react";
import { Archive, BookOpenText, ChevronDown, Plus, VolumeX, X } from "lucide-react";
import type { ArchivedTab, Settings, Tab, Workspace } from "../../bridge/types";
import { api, errorText, quietly } from "../../shellApi";
import { appIconFor, tabDisplayTitle } from "../../format";
import { beginContentSlide } from "../../layout/contentArea";
import { dragRowMouseDown, onOwnSurface } from "../../controls/windowDrag";
import { effectiveFocusTabId } from "../../controls/tabFocus";
import { SiteIcon } from "../../controls/pictures";
import { cn } from "../../controls/cn";
import { activeTab, activeWorkspace, setting, shellStore, useShell } from "../../store/shellStore";
import { useGlide } from "./glide";
import { pinnedGridColumns, railDropsAfter, railTabs } from "./tabModel";
import { TabContextMenu } from "./TabContextMenu";
import { droppedTabId, startTabDrag, tabRowProps } from "./tabRow";
import { keyHint } from "../../shortcuts";

export const RAIL_COLLAPSED = 56;
export const RAIL_EXPANDED = 240;
const EASE = "cubic-bezier(0.2, 0, 0, 1)";

export function toggleTabRail(): void {
  const on = setting(shellStore.getState(), "tabRailExpanded") === true;
  quietly(api().updateSettings({ tabRailExpanded: !on }), "updateSettings");
}

const update = (partial: Settings) => quietly(api().updateSettings(partial), "updateSettings");

export function AppMenuButton({ className }: { className?: string }) {
  const topbar = useShell((s) => setting(s, "layoutMode") === "topbar");
  const expanded = useShell((s) => setting(s, "tabRailExpanded") === true);
  const hidden = useShell((s) => setting(s, "activityBarHidden") === true);
  const drawerTabs = useShell((s) => setting(s, "sidebarCollapsed") === false && setting(s, "activePanel") === "tabs");
  const collapsed = useShell((s) => setting(s, "sidebarCollapsed") !== false);
  const theme = useShell((s) => String(setting(s, "theme") ?? "dark"));
  const pressed = topbar ? drawerTabs : expanded;
  const tooltip = topbar ? "Tabs · Right-click: toggle sidebar" : "Expand or collapse tabs · Right-click: hide the rail";
  const click = () => {
    if (topbar) update(pressed ? { sidebarCollapsed: true } : { activePanel: "tabs", sidebarCollapsed: false });
    else if (hidden) update({ activityBarHidden: false });
    else toggleTabRail();
  };
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      aria-pressed={pressed}
      onClick={click}
      onContextMenu={(e) => {
        e.preventDefault();
        if (topbar) update({ sidebarCollapsed: !collapsed });
        else update({ activityBarHidden: !hidden });
      }}
      className={cn(
        "no-drag flex h-8 w-8 shrink-0 items-center justify-center rounded-lg transition outline-none",
        "hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent",
        pressed && "bg-bg-raised",
        className,
      )}
    >
      <img src={appIconFor(theme)} alt="App menu" draggable={false} className="pointer-events-none h-5 w-5" />
    </button>
  );
}

function reducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** True from the render in which `expanded` changes until 230 ms later. */
function useSlide(expanded: boolean, width: number): boolean {
  const [last, setLast] = useState(expanded);
  const [sliding, setSliding] = useState(false);
  const changed = last !== expanded;
  useEffect(() => {
    if (!changed) return;
    setLast(expanded);
    if (reducedMotion()) return;
    setSliding(true);
    beginContentSlide(width);
  }, [changed, expanded, width]);
  useEffect(() => {
    if (!sliding) return;
    const t = setTimeout(() => setSliding(false), 230);
    return () => clearTimeout(t);
  }, [sliding, last]);
  return sliding || (changed && !reducedMotion());
}

const NOT_TOGGLING = "button, input, textarea, select, a, [data-window-interactive], [data-rail-tab]";

export function ActivityBar({ showTabs = true }: { showTabs?: boolean }) {
  const tabs = showTabs;
  const expandedSetting = useShell((s) => setting(s, "tabRailExpanded") === true);
  const expanded = tabs && expandedSetting;
  const width = expanded ? RAIL_EXPANDED : RAIL_COLLAPSED;
  const sliding = useSlide(expanded, width);
  return (
    <nav
      data-activity-bar
      aria-label="Activity bar"
      className="drag flex h-full shrink-0 flex-col overflow-hidden bg-bg-sunken"
      style={{ width, transition: sliding ? `width 200ms ${EASE}` : undefined }}
      onMouseDownCapture={dragRowMouseDown}
      onDoubleClick={(e) => {
        if (!tabs || !onOwnSurface(e) || (e.target as Element).closest(NOT_TOGGLING)) return;
        window.getSelection()?.removeAllRanges();
        toggleTabRail();
      }}
    >
      <div className="flex h-10 shrink-0 items-center pl-3">
        <AppMenuButton />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden">
        {tabs ? <TabRail expanded={expanded} sliding={sliding} /> : null}
      </div>
      <ReaderButton expanded={expanded} />
    </nav>
  );
}

function ReaderButton({ expanded }: { expanded: boolean }) {
  const url = useShell((s) => activeTab(s)?.url ?? "");
  const open = useShell((s) => s.readerOpen);
  const loading = useShell((s) => s.readerLoading);
  const available = /^https?:/.test(url);
  const tooltip = open ? "Exit reader (Esc)" : available ? "Reader mode" : "Reader mode unavailable";
  const click = async () => {
    const s = shellStore.getState();
    if (open) return s.closeReader();
    if (!available) return;
    s.setReader({ readerOpen: true, readerLoading: true, readerArticle: null, readerError: null });
    try {
      const article = await api().extractReaderArticle();
      if (article == null) s.setReader({ readerLoading: false, readerError: "This page does not have an extractable article." });
      else s.setReader({ readerLoading: false, readerArticle: article });
    } catch (e) {
      s.setReader({ readerLoading: false, readerError: errorText(e) });
    }
  };
  return (
    <div className="shrink-0 py-2 pl-3">
      <button
        type="button"
        title={tooltip}
        aria-label={tooltip}
        disabled={!available && !open}
        onClick={() => void click()}
        className={cn(
          "no-drag flex h-8 items-center gap-2 rounded-lg px-2 text-[12.5px] text-fg-dim outline-none",
          "hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-40",
          expanded ? "w-[216px]" : "w-8",
          loading && "animate-pulse",
        )}
        style={open ? { color: "#22c55e" } : undefined}
      >
        <BookOpenText size={16} className="shrink-0" />
        {expanded ? <span className="truncate">Reader mode</span> : null}
      </button>
    </div>
  );
}

interface Marker {
  id: string;
  after: boolean;
}

export function TabRail({ expanded, sliding }: { expanded: boolean; sliding: boolean }) {
  const ws = useShell(activeWorkspace);
  const overrides = useShell((s) => s.tabFocusOverride);
  const [menu, setMenu] = useState<{ x: number; y: number; tab: Tab } | null>(null);
  const [marker, setMarker] = useState<Marker | null>(null);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const dragged = useRef<string | null>(null);
  const root = useRef<HTMLDivElement>(null);

  const key = ws
    ? [
        ws.tabs.map((t) => (t.pinned ? `*${t.id}` : t.id)).join(","),
        (ws.archivedTabs ?? []).map((t) => t.id).join(","),
        archiveOpen,
        expanded,
      ].join("|")
    : "";
  useGlide(root, ws?.id ?? "", key);

  if (!ws) return null;
  const focused = effectiveFocusTabId(ws, overrides);
  const { pinned, unpinned } = railTabs(ws);
  const grid = expanded && pinned.length > 0;
  const archived = ws.archivedTabs ?? [];
  const showLabels = expanded || sliding;

  const dragProps = (tab: Tab) => ({
    draggable: true,
    onDragStart: (e: DragEvent) => {
      dragged.current = tab.id;
      startTabDrag(e, tab.id, false);
    },
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = "move";
      if (dragged.current === tab.id) return setMarker(null);
      const after = railDropsAfter(ws.tabs, dragged.current, tab.id);
      if (marker?.id !== tab.id || marker.after !== after) setMarker({ id: tab.id, after });
    },
    onDragLeave: () => setMarker((m) => (m?.id === tab.id ? null : m)),
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      const id = droppedTabId(e, dragged.current);
      setMarker(null);
      if (!id || id === tab.id) return;
      void dropOnto(ws, id, tab);
    },
    onDragEnd: () => {
      dragged.current = null;
      setMarker(null);
    },
  });

  const rowProps = (tab: Tab, title: string) => ({
    ...tabRowProps(ws, tab, {
      selected: tab.id === focused,
      label: title,
      onMenu: (e: ReactMouseEvent<HTMLElement>) => {
        const r = e.currentTarget.getBoundingClientRect();
        setMenu({ x: r.right + 8, y: r.top, tab });
      },
    }),
    title,
    "data-rail-tab": true,
    "data-window-interactive": true,
    "data-glide": tab.id,
    ...dragProps(tab),
  });

  const closeButton = (tab: Tab, isFocused: boolean) =>
    tab.pinned ? null : (
      <button
        type="button"
        title={`Close tab (${keyHint("closeTab")})`}
        aria-label={`Close tab ${tabDisplayTitle(tab.title, tab.url)}`}
        draggable={false}
        onClick={(e) => {
          e.stopPropagation();
          quietly(api().closeTab(ws.id, tab.id), "closeTab");
        }}
        className={cn(
          "no-drag items-center justify-center rounded-full text-fg-dim outline-none hover:bg-bg-raised hover:text-fg focus-visible:flex focus-visible:ring-2 focus-visible:ring-accent",
          expanded
            ? cn("ml-auto h-6 w-6 shrink-0", isFocused ? "flex" : "hidden group-hover:flex")
            : "absolute -top-1 -right-1 hidden h-3.5 w-3.5 bg-bg-panel group-hover:flex",
        )}
      >
        <X size={expanded ? 13 : 9} />
      </button>
    );

  const gridCell = (tab: Tab) => {
    const isFocused = tab.id === focused;
    const title = tabDisplayTitle(tab.title, tab.url);
    return (
      <div
        key={tab.id}
        {...rowProps(tab, title)}
        className={cn(
          "no-drag relative flex h-[38px] items-center justify-center rounded-lg outline-none focus-visible:ring-2 focus-visible:ring-accent",
          isFocused ? "bg-bg-raised ring-1 ring-accent" : "hover:bg-bg-raised/60",
          tab.asleep && "opacity-60",
        )}
      >
        <span data-glide-icon className="relative flex">
          <SiteIcon favicon={tab.favicon} url={tab.url} loading={tab.loading} boxClass="h-4 w-4" globeSize={16} />
          {tab.muted ? <VolumeX size={9} className="absolute -right-1.5 -bottom-1 text-fg-mute" /> : null}
        </span>
        {marker?.id === tab.id ? (
          <span className={cn("absolute top-1 bottom-1 w-0.5 bg-accent", marker.after ? "-right-0.5" : "-left-0.5")} />
        ) : null}
      </div>
    );
  };

  const listRow = (tab: Tab) => {
    const isFocused = tab.id === focused;
    const title = tabDisplayTitle(tab.title, tab.url);
    const group = tab.groupId ? ws.groups.find((g) => g.id === tab.groupId) : undefined;
    return (
      <div
        key={tab.id}
        {...rowProps(tab, title)}
        className={cn(
          "no-drag group relative flex h-[30px] shrink-0 items-center gap-2 rounded-lg px-2 outline-none focus-visible:ring-2 focus-visible:ring-accent",
          expanded ? "w-full" : "w-8",
          isFocused ? "bg-bg-raised text-fg" : "text-fg-dim hover:bg-bg-raised/60",
          tab.asleep && "opacity-60",
        )}
      >
        {group ? (
          <span
            aria-hidden="true"
            className={cn("absolute top-1.5 bottom-1.5 w-0.5 rounded-full", expanded ? "left-0" : "-right-1")}
            style={{ background: group.color }}
          />
        ) : null}
        <span data-glide-icon className="relative flex shrink-0">
          <SiteIcon favicon={tab.favicon} url={tab.url} loading={tab.loading} boxClass="h-4 w-4" globeSize={16} />
          {tab.muted && !expanded ? <VolumeX size={9} className="absolute -right-1.5 -bottom-1 text-fg-mute" /> : null}
        </span>
        {showLabels ? (
          <span className={cn("min-w-0 flex-1 truncate text-[12.5px]", !expanded && "text-transparent")}>{title}</span>
        ) : null}
        {expanded && tab.muted ? <VolumeX size={12} className="shrink-0 text-fg-mute" aria-label="Muted" /> : null}
        {closeButton(tab, isFocused)}
        {marker?.id === tab.id ? (
          <span className={cn("absolute right-1 left-1 h-0.5 bg-accent", marker.after ? "-bottom-0.5" : "-top-0.5")} />
        ) : null}
      </div>
    );
  };

  const archiveLabel = `${archived.length} archived ${archived.length === 1 ? "tab" : "tabs"}, paused to save memory`;
  const listOpen = expanded && archiveOpen;

  return (
    <div
      ref={root}
      role="tablist"
      aria-orientation="vertical"
      aria-label="Tabs"
      className="flex flex-col gap-0.5 pl-3"
      style={{ width: expanded ? 239 : 55, paddingRight: expanded ? 12 : 11 }}
    >
      {grid ? (
        <>
          <div className="grid gap-1 pb-1" style={{ gridTemplateColumns: `repeat(${pinnedGridColumns(pinned.length)}, minmax(0, 1fr))` }}>
            {pinned.map(gridCell)}
          </div>
          <div className="my-1 h-px bg-border/10" />
        </>
      ) : (
        <>
          {pinned.map(listRow)}
          {pinned.length > 0 && unpinned.length > 0 ? <div className="my-1 h-px w-5 self-start bg-border/15" /> : null}
        </>
      )}
      {unpinned.map(listRow)}
      <button
        type="button"
        title={`New tab (${keyHint("newTab")})`}
        aria-label={`New tab (${keyHint("newTab")})`}
        data-glide="+"
        onClick={() => quietly(api().createTab({ workspaceId: ws.id }), "createTab")}
        className={cn(
          "no-drag flex h-[30px] shrink-0 items-center gap-2 rounded-lg px-2 text-fg-mute outline-none hover:bg-bg-raised/60 hover:text-fg focus-visible:ring-2 focus-visible:ring-accent",
          expanded ? "w-full" : "w-8",
        )}
      >
        <span data-glide-icon className="flex">
          <Plus size={16} />
        </span>
        {expanded ? <span className="text-[12.5px]">New tab</span> : null}
      </button>
      {archived.length > 0 ? (
        <button
          type="button"
          title={archiveLabel}
          aria-label={archiveLabel}
          aria-expanded={listOpen}
          data-archived-toggle
          data-glide="archived"
          onClick={() => {
            setArchiveOpen(!expanded || !archiveOpen);
            if (!expanded) toggleTabRail();
          }}
          className={cn(
            "no-drag mt-1 flex h-[30px] shrink-0 items-center gap-2 rounded-lg px-2 text-[12px] text-fg-mute outline-none hover:bg-bg-raised/60 focus-visible:ring-2 focus-visible:ring-accent",
            expanded ? "w-full" : "w-8",
          )}
        >
          <span data-glide-icon className="flex">
            <Archive size={15} />
          </span>
          {expanded ? (
            <>
              <span>Archived</span>
              <span className="tabular-nums">{archived.length}</span>
              <ChevronDown size={13} className={cn("ml-auto transition", listOpen && "rotate-180")} />
            </>
          ) : null}
        </button>
      ) : null}
      {listOpen ? archived.slice().reverse().map((t) => <ArchivedRow key={t.id} ws={ws} tab={t} />) : null}
      {menu ? <TabContextMenu x={menu.x} y={menu.y} tab={menu.tab} ws={ws} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}

async function dropOnto(ws: Workspace, id: string, row: Tab): Promise<void> {
  const a = api();
  const moving = ws.tabs.find((t) => t.id === id);
  const after = railDropsAfter(ws.tabs, id, row.id);
  try {
    if (moving && moving.pinned !== row.pinned) await a.pinTab(ws.id, id, row.pinned);
    await a.moveTab(ws.id, id, after ? { afterTabId: row.id } : { beforeTabId: row.id });
  } catch (e) {
    console.debug("moving the tab was refused:", errorText(e));
  }
}

function ArchivedRow({ ws, tab }: { ws: Workspace; tab: ArchivedTab }) {
  const title = tabDisplayTitle(tab.title, tab.url);
  const remove = () => quietly(api().removeArchivedTab(ws.id, tab.id), "removeArchivedTab");
  return (
    <div
      role="button"
      tabIndex={0}
      data-archived-tab
      data-glide={tab.id}
      title={`${title}\nPaused. Click to carry on.`}
      aria-label={`${title}. Paused. Click to carry on.`}
      onClick={() => quietly(api().restoreArchivedTab(ws.id, tab.id), "restoreArchivedTab")}
      onKeyDown={(e) => {
        if (e.key === "Enter") quietly(api().restoreArchivedTab(ws.id, tab.id), "restoreArchivedTab");
      }}
      onAuxClick={(e) => e.button === 1 && remove()}
      className="no-drag group flex h-[30px] w-full shrink-0 items-center gap-2 rounded-lg px-2 text-fg-dim outline-none hover:bg-bg-raised/60 focus-visible:ring-2 focus-visible:ring-accent"
    >
      <span data-glide-icon className="flex opacity-60">
        <SiteIcon favicon={tab.favicon} url={tab.url} boxClass="h-4 w-4" globeSize={16} />
      </span>
      <span className="min-w-0 flex-1 truncate text-[12.5px]">{title}</span>
      <button
        type="button"
        title="Close tab"
        aria-label={`Close tab ${title}`}
        onClick={(e) => {
          e.stopPropagation();
          remove();
        }}
        className="no-drag ml-auto flex h-6 w-6 items-center justify-center rounded-full opacity-0 hover:bg-bg-raised focus-visible:opacity-100 group-hover:opacity-100"
      >
        <X size={13} />
      </button>
    </div>
  );
}
