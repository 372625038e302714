import { useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";
import { Archive, ChevronRight, Plus, VolumeX, X } from "lucide-react";
import type { Tab, TabGroup, Workspace } from "../../bridge/types";
import { api, quietly } from "../../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { openInternalPage } from "../../internalPages";
import { useMenuLifecycle } from "../../controls/useMenuLifecycle";
import { effectiveFocusTabId } from "../../controls/tabFocus";
import { SiteIcon } from "../../controls/pictures";
import { IconButton } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { stripItems } from "./tabModel";
import { TabContextMenu } from "./TabContextMenu";
import { GroupEditor } from "./GroupEditor";
import { droppedTabId, startTabDrag, tabRowProps } from "./tabRow";
import { keyHint } from "../../shortcuts";

type Target = { kind: "tab" | "group"; id: string } | null;

export function HorizontalTabStrip() {
  const ws = useShell(activeWorkspace);
  const overrides = useShell((s) => s.tabFocusOverride);
  const [tabMenu, setTabMenu] = useState<{ x: number; y: number; tab: Tab } | null>(null);
  const [groupMenu, setGroupMenu] = useState<{ x: number; y: number; group: TabGroup } | null>(null);
  const [editor, setEditor] = useState<{ group: TabGroup; anchor: { left: number; bottom: number } } | null>(null);
  const [target, setTarget] = useState<Target>(null);
  const dragged = useRef<string | null>(null);
  if (!ws) return <div className="min-w-0 flex-1" />;
  const focused = effectiveFocusTabId(ws, overrides);
  const a = api();

  const over = (t: Target) => (e: DragEvent) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = "move";
    if (target?.kind !== t?.kind || target?.id !== t?.id) setTarget(t);
  };
  const endDrag = () => {
    dragged.current = null;
    setTarget(null);
    dispatchPageEvent(PAGE_EVENTS.tabDragEnd);
  };

  const tabItem = (tab: Tab) => {
    const title = tab.title || "New Tab";
    const isFocused = tab.id === focused;
    const group = tab.groupId ? ws.groups.find((g) => g.id === tab.groupId) : undefined;
    return (
      <div
        key={tab.id}
        {...tabRowProps(ws, tab, { selected: isFocused, label: title, onMenu: (e) => setTabMenu({ x: e.clientX, y: e.clientY, tab }) })}
        title={tab.title || tab.url}
        data-window-interactive
        data-strip-tab
        draggable
        onDragStart={(e) => {
          dragged.current = tab.id;
          startTabDrag(e, tab.id, true);
        }}
        onDragOver={over({ kind: "tab", id: tab.id })}
        onDrop={(e) => {
          e.preventDefault();
          const id = droppedTabId(e, dragged.current);
          setTarget(null);
          if (id && id !== tab.id) quietly(a.moveTab(ws.id, id, { beforeTabId: tab.id }), "moveTab");
        }}
        onDragEnd={endDrag}
        className={cn(
          "no-drag group relative flex h-8 items-center gap-1.5 rounded-lg px-2 text-[12px] outline-none focus-visible:ring-2 focus-visible:ring-accent",
          tab.pinned ? "w-8 shrink-0 justify-center px-0" : "w-[220px] min-w-0 shrink",
          isFocused ? "bg-bg-raised text-fg shadow-sm" : "text-fg-dim hover:bg-bg-raised/50",
          tab.asleep && "opacity-60",
          ws.splitTabId === tab.id && "ring-1 ring-accent",
        )}
        style={isFocused && group ? { boxShadow: `inset 0 0 0 1.5px ${group.color}` } : undefined}
      >
        {target?.kind === "tab" && target.id === tab.id ? <span className="absolute top-1 bottom-1 left-0 w-0.5 bg-accent" /> : null}
        <SiteIcon favicon={tab.favicon} url={tab.url} loading={tab.loading} boxClass="h-3 w-3" globeSize={12} dotClass="h-2 w-2" />
        {tab.muted ? <VolumeX size={11} className="shrink-0 text-fg-mute" aria-label="Muted" /> : null}
        {tab.pinned ? null : (
          <>
            <span className="min-w-0 flex-1 truncate">{title}</span>
            <button
              type="button"
              draggable={false}
              title={`Close tab (${keyHint("closeTab")})`}
              aria-label={`Close tab ${title}`}
              onClick={(e) => {
                e.stopPropagation();
                quietly(a.closeTab(ws.id, tab.id), "closeTab");
              }}
              className={cn(
                "h-5 w-5 shrink-0 items-center justify-center rounded-full outline-none hover:bg-bg-sunken focus-visible:flex focus-visible:ring-2 focus-visible:ring-accent",
                isFocused ? "flex" : "hidden group-hover:flex",
              )}
            >
              <X size={11} />
            </button>
          </>
        )}
      </div>
    );
  };

  const chip = (group: TabGroup, count: number) => (
    <button
      key={`g:${group.id}`}
      type="button"
      data-window-interactive
      data-group-chip={group.id}
      title={group.collapsed ? "Expand group (right-click for options)" : "Collapse group (right-click for options)"}
      aria-label={`${group.name}, ${count} tabs, ${group.collapsed ? "collapsed" : "expanded"}`}
      aria-expanded={!group.collapsed}
      onClick={() => quietly(a.toggleTabGroup(ws.id, group.id, !group.collapsed), "toggleTabGroup")}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        setGroupMenu({ x: e.clientX, y: e.clientY, group });
      }}
      onDragOver={over({ kind: "group", id: group.id })}
      onDrop={(e) => {
        e.preventDefault();
        const id = droppedTabId(e, dragged.current);
        setTarget(null);
        if (id) quietly(a.moveTab(ws.id, id, { groupId: group.id }), "moveTab");
      }}
      className={cn(
        "no-drag flex h-7 shrink-0 items-center gap-1.5 rounded-lg px-2 text-[11.5px] font-medium text-fg outline-none hover:bg-bg-raised/60 focus-visible:ring-2 focus-visible:ring-accent",
        target?.kind === "group" && target.id === group.id && "bg-accent/20 ring-1 ring-accent",
      )}
    >
      <ChevronRight size={12} className={cn("transition", !group.collapsed && "rotate-90")} />
      <span className="h-2 w-2 rounded-full" style={{ background: group.color }} />
      <span className="max-w-[100px] truncate">{group.name}</span>
      <span className="text-fg-mute tabular-nums">{count}</span>
    </button>
  );

  const archived = ws.archivedTabs?.length ?? 0;
  return (
    <div className="flex h-full min-w-0 flex-1 items-center gap-1">
      <div role="tablist" aria-label="Tabs" className="flex min-w-0 items-center gap-1 overflow-x-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden">
        {stripItems(ws).map((item) => (item.kind === "tab" ? tabItem(item.tab) : chip(item.group, item.count)))}
      </div>
      <IconButton tooltip={`New tab (${keyHint("newTab")})`} onClick={() => quietly(a.createTab({ workspaceId: ws.id }), "createTab")}>
        <Plus size={15} />
      </IconButton>
      {archived > 0 ? (
        <IconButton tooltip={`Archived tabs (${archived})`} onClick={() => quietly(openInternalPage("workspaces"), "opening workspaces")}>
          <Archive size={14} />
        </IconButton>
      ) : null}
      <div className="h-full min-w-4 flex-1" />
      {tabMenu ? <TabContextMenu x={tabMenu.x} y={tabMenu.y} tab={tabMenu.tab} ws={ws} topbarMode onClose={() => setTabMenu(null)} /> : null}
      {groupMenu ? (
        <GroupMenu
          {...groupMenu}
          ws={ws}
          onClose={() => setGroupMenu(null)}
          onEdit={(anchor) => setEditor({ group: groupMenu.group, anchor })}
        />
      ) : null}
      {editor ? (
        <GroupEditor workspaceId={ws.id} group={editor.group} anchor={editor.anchor} title="Edit tab group" withKeys={false} onClose={() => setEditor(null)} />
      ) : null}
    </div>
  );
}

function GroupMenu({
  x,
  y,
  group,
  ws,
  onClose,
  onEdit,
}: {
  x: number;
  y: number;
  group: TabGroup;
  ws: Workspace;
  onClose: () => void;
  onEdit: (anchor: { left: number; bottom: number }) => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useMenuLifecycle(ref, onClose, { glass: true, focusFirst: true, keepOnRightButton: true, deferOutside: true, closeOnScroll: true });
  const left = Math.min(Math.max(x, 8), window.innerWidth - 208);
  const top = Math.min(y, window.innerHeight - 140);
  const a = api();
  const item = (label: string, run: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        run();
        onClose();
      }}
      className={cn(
        "flex h-8 w-full items-center rounded-md px-2.5 text-left text-[12.5px] outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent",
        danger ? "text-danger" : "text-fg",
      )}
    >
      {label}
    </button>
  );
  return createPortal(
    <div className="fixed inset-0 z-[8000]" onContextMenu={(e) => e.preventDefault()}>
      <div ref={ref} role="menu" aria-label={`Group ${group.name}`} data-native-hole className="glass fixed min-w-[180px] rounded-xl p-1 shadow-panel" style={{ left, top }}>
        {item(group.collapsed ? "Expand group" : "Collapse group", () =>
          quietly(a.toggleTabGroup(ws.id, group.id, !group.collapsed), "toggleTabGroup"),
        )}
        {item("Rename & change color", () => onEdit({ left, bottom: top - 4 }))}
        <div role="separator" className="my-1 h-px bg-border/10" />
        {item("Delete group", () => quietly(a.deleteTabGroup(ws.id, group.id), "deleteTabGroup"), true)}
      </div>
    </div>,
    document.body,
  );
}
