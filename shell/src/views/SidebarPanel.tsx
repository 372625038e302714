import { useRef, useState, type DragEvent } from "react";
import {
  Check,
  ChevronRight,
  Folder,
  FolderOpen,
  FolderPlus,
  Pencil,
  Pin,
  Plus,
  Trash2,
  Volume2,
  VolumeX,
  X,
} from "lucide-react";
import type { Settings, Tab, TabGroup, Workspace } from "../bridge/types";
import { api, quietly } from "../shellApi";
import { appIconFor, nameInitials, tabDisplayTitle } from "../format";
import { dispatchPageEvent, PAGE_EVENTS } from "../pageEvents";
import { openInternalPage } from "../internalPages";
import { effectiveFocusTabId } from "../controls/tabFocus";
import { SiteIcon } from "../controls/pictures";
import { ConfirmDialog } from "../controls/ConfirmDialog";
import { IconButton } from "../controls/controls";
import { cn } from "../controls/cn";
import { activeWorkspace, setting, shellStore, useShell } from "../store/shellStore";
import { TabContextMenu } from "./tabs/TabContextMenu";
import { GroupEditor } from "./tabs/GroupEditor";
import { tint } from "./tabs/tabModel";
import { droppedTabId, startTabDrag, tabRowProps } from "./tabs/tabRow";

const update = (p: Settings) => quietly(api().updateSettings(p), "updateSettings");

export function SidebarPanel() {
  const panel = useShell((s) => setting(s, "activePanel"));
  const theme = useShell((s) => String(setting(s, "theme") ?? "dark"));
  return (
    <aside
      aria-label="Sidebar"
      className="flex h-full min-w-0 flex-1 flex-col bg-bg-panel"
      onClick={(e) => {
        // Clicks inside a portalled menu (its headings and rules too) reach here through React: they stay there.
        const target = e.target as Element;
        if (!e.currentTarget.contains(target) || target.closest("[data-menu-item]")) return;
        dispatchPageEvent(PAGE_EVENTS.closeMenus);
      }}
    >
      <div className="flex h-14 shrink-0 items-center gap-2 px-3">
        <button
          type="button"
          title="Open menu"
          aria-label="Open menu"
          onClick={() => update({ activePanel: "menu", sidebarCollapsed: false })}
          className="flex min-w-0 flex-1 items-center gap-2.5 rounded-lg px-2 py-1.5 text-left outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent"
        >
          <img src={appIconFor(theme)} alt="" className="h-6 w-6 shrink-0" draggable={false} />
          <span className="h-6 w-px shrink-0 bg-border/15" />
          <span className="flex min-w-0 flex-col leading-tight">
            <span className="truncate text-[13px] font-semibold text-fg">Tarnix Browser</span>
            <span className="truncate text-[11px] text-fg-mute">Workspaces that keep to themselves</span>
          </span>
        </button>
        <IconButton tooltip="Close (Esc)" onClick={() => update({ sidebarCollapsed: true })}>
          <X size={15} />
        </IconButton>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">{panel === "menu" ? <SidebarMenu /> : <TabsPanel />}</div>
    </aside>
  );
}

export function TabsPanel() {
  const ws = useShell(activeWorkspace);
  const overrides = useShell((s) => s.tabFocusOverride);
  const dragged = useRef<string | null>(null);
  const [markerBefore, setMarkerBefore] = useState<string | null>(null);
  const [groupTarget, setGroupTarget] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; tab: Tab } | null>(null);
  const [editor, setEditor] = useState<{ group: TabGroup; anchor: { left: number; bottom: number } } | null>(null);
  const [confirmGroup, setConfirmGroup] = useState<string | null>(null);
  if (!ws) return null;
  const a = api();
  const focused = effectiveFocusTabId(ws, overrides);
  const split = !!ws.splitTabId && ws.splitTabId !== ws.activeTabId;

  const row = (tab: Tab, indented: boolean) => {
    const title = tabDisplayTitle(tab.title, tab.url);
    const isFocused = tab.id === focused;
    const isSplit = ws.splitTabId === tab.id;
    const badge = split && (tab.id === ws.activeTabId || isSplit) ? (tab.id === ws.activeTabId ? "L" : "R") : null;
    return (
      <div
        key={tab.id}
        {...tabRowProps(ws, tab, {
          selected: isFocused,
          label: title,
          onMenu: (e) => {
            const r = e.currentTarget.getBoundingClientRect();
            setMenu({ x: r.right + 8, y: r.top, tab });
          },
        })}
        title={title}
        data-panel-tab
        draggable
        onDragStart={(e) => {
          dragged.current = tab.id;
          startTabDrag(e, tab.id, true);
        }}
        onDragOver={(e: DragEvent) => {
          e.preventDefault();
          e.dataTransfer.dropEffect = "move";
          if (markerBefore !== tab.id) setMarkerBefore(tab.id);
        }}
        onDrop={(e) => {
          e.preventDefault();
          const id = droppedTabId(e, dragged.current);
          setMarkerBefore(null);
          if (!id || id === tab.id) return;
          const moving = ws.tabs.find((t) => t.id === id);
          if (moving && moving.pinned !== tab.pinned) quietly(a.pinTab(ws.id, id, tab.pinned), "pinTab");
          quietly(a.moveTab(ws.id, id, { beforeTabId: tab.id }), "moveTab");
        }}
        onDragEnd={() => {
          dragged.current = null;
          setMarkerBefore(null);
          setGroupTarget(null);
          dispatchPageEvent(PAGE_EVENTS.tabDragEnd);
        }}
        className={cn(
          "group relative flex h-8 items-center gap-2 rounded-lg pr-1 text-[12.5px] outline-none focus-visible:ring-2 focus-visible:ring-accent",
          indented ? "pl-5" : "pl-2",
          isFocused ? "bg-bg-raised text-fg shadow-sm" : "text-fg-dim hover:bg-bg-raised/50",
          tab.asleep && "opacity-60",
          isSplit && (isFocused ? "ring-2 ring-accent ring-inset" : "ring-1 ring-accent/60 ring-inset"),
        )}
      >
        {markerBefore === tab.id ? <span className="absolute -top-px right-1 left-1 h-0.5 bg-accent" /> : null}
        <SiteIcon favicon={tab.favicon} url={tab.url} loading={tab.loading} />
        {tab.pinned ? <Pin size={9} className="shrink-0 text-fg-mute" aria-label="Pinned" /> : null}
        {tab.muted ? <VolumeX size={10} className="shrink-0 text-fg-mute" aria-label="Muted" /> : null}
        {badge ? (
          <span
            title={badge === "L" ? "Left pane" : "Right pane"}
            className={cn(
              "flex h-3.5 w-3.5 shrink-0 items-center justify-center rounded-full text-[9px] font-semibold",
              isFocused ? "bg-accent text-accent-fg" : "bg-bg-sunken text-fg-mute",
            )}
          >
            {badge}
          </span>
        ) : null}
        <span className="min-w-0 flex-1 truncate">{title}</span>
        <button
          type="button"
          title="Close (Ctrl+W)"
          aria-label={`Close ${title}`}
          draggable={false}
          onClick={(e) => {
            e.stopPropagation();
            quietly(a.closeTab(ws.id, tab.id), "closeTab");
          }}
          className="hidden h-6 w-6 shrink-0 items-center justify-center rounded-full outline-none hover:bg-bg-sunken focus-visible:flex focus-visible:ring-2 focus-visible:ring-accent group-hover:flex"
        >
          <X size={12} />
        </button>
      </div>
    );
  };

  const newGroup = async () => {
    try {
      const id = await a.createTabGroup(ws.id);
      if (typeof id !== "string" || !id) return;
      setTimeout(() => {
        const box = document.querySelector(`[data-group-id="${CSS.escape(id)}"]`);
        const group = activeWorkspace(shellStore.getState())?.groups.find((g) => g.id === id);
        if (!box || !group) return;
        const r = box.getBoundingClientRect();
        setEditor({ group, anchor: { left: r.left, bottom: r.bottom } });
      }, 50);
    } catch (e) {
      console.debug("createTabGroup was refused:", e);
    }
  };

  const loose = ws.tabs.filter((t) => !t.pinned && !t.groupId);
  return (
    <div className="flex min-h-full flex-col gap-1">
      {ws.groups.map((g) => {
        const members = ws.tabs.filter((t) => t.groupId === g.id);
        const FolderIcon = g.collapsed ? Folder : FolderOpen;
        return (
          <div key={g.id} data-group-id={g.id} className="rounded-xl p-1" style={{ background: tint(g.color, 0.06) }}>
            <div
              role="button"
              tabIndex={0}
              aria-expanded={!g.collapsed}
              aria-label={`Group ${g.name}, ${members.length} tabs`}
              onClick={() => quietly(a.toggleTabGroup(ws.id, g.id, !g.collapsed), "toggleTabGroup")}
              onKeyDown={(e) => {
                if (e.key === "Enter" && e.target === e.currentTarget) quietly(a.toggleTabGroup(ws.id, g.id, !g.collapsed), "toggleTabGroup");
              }}
              onDragOver={(e) => {
                e.preventDefault();
                if (groupTarget !== g.id) setGroupTarget(g.id);
              }}
              onDragLeave={() => setGroupTarget((t) => (t === g.id ? null : t))}
              onDrop={(e) => {
                e.preventDefault();
                const id = droppedTabId(e, dragged.current);
                setGroupTarget(null);
                if (id) quietly(a.moveTab(ws.id, id, { groupId: g.id }), "moveTab");
              }}
              className={cn(
                "group flex h-8 items-center gap-1.5 rounded-lg px-1.5 text-[12px] outline-none focus-visible:ring-2 focus-visible:ring-accent",
                groupTarget === g.id ? "bg-accent/20 ring-1 ring-accent" : "hover:bg-bg-raised/40",
              )}
            >
              <ChevronRight size={13} className={cn("shrink-0 text-fg-mute transition", !g.collapsed && "rotate-90")} />
              <FolderIcon size={14} className="shrink-0" style={{ color: g.color }} />
              <button
                type="button"
                title="Click to rename or change color"
                onClick={(e) => {
                  e.stopPropagation();
                  const r = e.currentTarget.getBoundingClientRect();
                  setEditor({ group: g, anchor: { left: r.left, bottom: r.bottom } });
                }}
                className="min-w-0 truncate rounded px-1 font-medium text-fg outline-none hover:underline focus-visible:ring-2 focus-visible:ring-accent"
              >
                {g.name}
              </button>
              <span className="text-fg-mute tabular-nums">{members.length}</span>
              <button
                type="button"
                title="Delete group (keeps tabs)"
                aria-label={`Delete group ${g.name} (keeps tabs)`}
                onClick={(e) => {
                  e.stopPropagation();
                  setConfirmGroup(g.id);
                }}
                className="ml-auto hidden h-6 w-6 items-center justify-center rounded-full text-fg-mute outline-none hover:text-danger focus-visible:flex focus-visible:ring-2 focus-visible:ring-accent group-hover:flex"
              >
                <Trash2 size={12} />
              </button>
            </div>
            {g.collapsed ? null : members.map((t) => row(t, true))}
          </div>
        );
      })}
      {loose.map((t) => row(t, false))}
      <div className="mt-auto flex items-center gap-1 pt-2">
        <button
          type="button"
          onClick={() => quietly(a.createTab({ workspaceId: ws.id }), "createTab")}
          className="flex h-8 flex-1 items-center gap-2 rounded-lg px-2 text-[12.5px] text-fg-dim outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent"
        >
          <Plus size={14} /> New tab
        </button>
        <IconButton tooltip="New group" onClick={() => void newGroup()}>
          <FolderPlus size={14} />
        </IconButton>
      </div>
      {menu ? <TabContextMenu x={menu.x} y={menu.y} tab={menu.tab} ws={ws} onClose={() => setMenu(null)} /> : null}
      {editor ? (
        <GroupEditor workspaceId={ws.id} group={editor.group} anchor={editor.anchor} title="Edit group" withKeys onClose={() => setEditor(null)} />
      ) : null}
      {confirmGroup ? (
        <ConfirmDialog
          title="Delete this group?"
          message="Tabs inside will be ungrouped, not closed."
          onCancel={() => setConfirmGroup(null)}
          onConfirm={() => {
            quietly(a.deleteTabGroup(ws.id, confirmGroup), "deleteTabGroup");
            setConfirmGroup(null);
          }}
        />
      ) : null}
    </div>
  );
}

function Card({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section aria-label={title} className="rounded-xl bg-bg-sunken/50 p-1.5">
      <div className="px-2 pt-1 pb-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{title}</div>
      {children}
    </section>
  );
}

function MenuRow({ label, hint, run }: { label: string; hint?: string; run: () => void }) {
  return (
    <button
      type="button"
      onClick={run}
      className="flex h-8 w-full items-center justify-between gap-3 rounded-lg px-2 text-left text-[12.5px] text-fg outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent"
    >
      <span className="truncate">{label}</span>
      {hint ? <span className="shrink-0 truncate text-[11px] text-fg-mute">{hint}</span> : null}
    </button>
  );
}

function WorkspaceRow({ ws, active, only, onDelete }: { ws: Workspace; active: boolean; only: boolean; onDelete: () => void }) {
  const a = api();
  const [failed, setFailed] = useState(false);
  const picture = ws.linkedProfile?.accountAvatar;
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={`Switch to workspace ${ws.name}`}
      aria-current={active}
      data-workspace-row={ws.id}
      onClick={() => quietly(a.switchWorkspace(ws.id), "switchWorkspace")}
      onKeyDown={(e) => e.key === "Enter" && e.target === e.currentTarget && quietly(a.switchWorkspace(ws.id), "switchWorkspace")}
      className="group flex h-9 items-center gap-2 rounded-lg px-2 outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent"
    >
      {picture && !failed ? (
        <img src={picture} alt="" className="h-5 w-5 rounded-full object-cover" onError={() => setFailed(true)} />
      ) : (
        <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-[9px] font-semibold text-white" style={{ background: ws.color }}>
          {nameInitials(ws.name)}
        </span>
      )}
      <span className="min-w-0 flex-1 truncate text-[12px] font-medium tracking-wide uppercase">{ws.name}</span>
      <span className="text-[11px] text-fg-mute tabular-nums">{ws.tabs.length}t</span>
      {active ? <Check size={13} className="text-accent group-hover:hidden" aria-label="Active" /> : null}
      <span className="hidden items-center group-focus-within:flex group-hover:flex">
        <IconButton
          size="sm"
          tooltip={ws.muted ? "Unmute workspace" : "Mute workspace"}
          onClick={(e) => {
            e.stopPropagation();
            quietly(a.muteWorkspace(ws.id, !ws.muted), "muteWorkspace");
          }}
        >
          {ws.muted ? <VolumeX size={12} /> : <Volume2 size={12} />}
        </IconButton>
        <IconButton
          size="sm"
          tooltip="Edit workspace"
          onClick={(e) => {
            e.stopPropagation();
            shellStore.getState().setShowWorkspaceForm({ mode: "edit", workspace: ws });
          }}
        >
          <Pencil size={12} />
        </IconButton>
        <IconButton
          size="sm"
          tooltip="Delete workspace"
          disabled={only}
          onClick={(e) => {
            e.stopPropagation();
            onDelete();
          }}
        >
          <Trash2 size={12} />
        </IconButton>
      </span>
    </div>
  );
}

export function SidebarMenu() {
  const workspaces = useShell((s) => s.state.workspaces);
  const activeId = useShell((s) => s.state.activeWorkspaceId);
  const downloads = useShell((s) => s.downloads);
  const [deleting, setDeleting] = useState<Workspace | null>(null);
  const a = api();
  const listed = workspaces.filter((w) => !w.incognito);
  const active = () => activeWorkspace(shellStore.getState());
  const progressing = downloads.filter((d) => d.state === "progressing").length;
  const latest = downloads.find((d) => d.state === "completed");
  return (
    <div className="flex flex-col gap-2">
      <div className="px-2 pt-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Menu</div>
      <Card title="Workspaces">
        {listed.map((w) => (
          <WorkspaceRow key={w.id} ws={w} active={w.id === activeId} only={listed.length <= 1} onDelete={() => setDeleting(w)} />
        ))}
        <MenuRow label="New Workspace" run={() => shellStore.getState().setShowWorkspaceForm({ mode: "create" })} />
      </Card>
      <Card title="Browser">
        <MenuRow
          label="New Tab"
          hint="Ctrl+T"
          run={() => {
            const ws = active();
            if (ws) quietly(a.createTab({ workspaceId: ws.id }), "createTab");
          }}
        />
        <MenuRow label="New Window" hint="Ctrl+N" run={() => quietly(a.openNewWindow(), "openNewWindow")} />
        <MenuRow label="New Incognito Window" hint="Ctrl+Shift+N" run={() => quietly(a.openIncognitoWindow(), "openIncognitoWindow")} />
        <MenuRow label="Command Palette" hint="Ctrl+K" run={() => shellStore.getState().setShowCommandPalette(true)} />
        <MenuRow label="Reload Tab" hint="Ctrl+R" run={() => quietly(a.reloadTab(), "reloadTab")} />
        <MenuRow
          label="Bookmark Page"
          run={() => {
            const ws = active();
            const tab = ws?.tabs.find((t) => t.id === ws.activeTabId);
            if (ws && tab) quietly(a.addBookmark({ workspaceId: ws.id, title: tab.title || tab.url, url: tab.url }), "addBookmark");
          }}
        />
      </Card>
      <Card title="Window">
        <MenuRow
          label="Reopen Closed Tab"
          hint="Ctrl+Shift+T"
          run={() => quietly(a.reopenClosedTab(shellStore.getState().state.activeWorkspaceId), "reopenClosedTab")}
        />
        <MenuRow label="Minimize Window" run={() => a.minimizeWindow()} />
        <MenuRow label="Maximize / Restore" run={() => a.maximizeWindow()} />
      </Card>
      <Card title="Downloads">
        <MenuRow
          label="Open Downloads Panel"
          hint={progressing > 0 ? `${progressing} active` : undefined}
          run={() => quietly(openInternalPage("downloads"), "opening downloads")}
        />
        <MenuRow
          label="Open Latest Download"
          hint={latest?.filename || "No completed downloads"}
          run={() => latest && quietly(a.openDownload(latest.id), "openDownload")}
        />
        <MenuRow
          label="Show Latest in Folder"
          hint={latest?.filename || "No completed downloads"}
          run={() => latest && quietly(a.showDownload(latest.id), "showDownload")}
        />
      </Card>
      {deleting ? (
        <ConfirmDialog
          title={`Delete ${deleting.name.toUpperCase()}?`}
          message="This removes its tabs and saved session data (cookies, logins) for that workspace."
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            quietly(a.deleteWorkspace(deleting.id), "deleteWorkspace");
            setDeleting(null);
          }}
        />
      ) : null}
    </div>
  );
}
