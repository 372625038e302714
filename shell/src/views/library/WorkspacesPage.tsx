import { useState } from "react";
import { Archive, ChevronDown, Download, ExternalLink, Layers, MapPin, Pencil, Pin, Plus, RotateCcw, Trash2, Volume2, VolumeX, X, Clock } from "lucide-react";
import { createPortal } from "react-dom";
import type { Workspace } from "../../bridge/types";
import { Button, IconButton, SectionHeader } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { SiteIcon, WorkspaceAvatar } from "../../controls/pictures";
import { PillTabs } from "../../controls/PillTabs";
import { formatTimeAgo } from "../../format";
import { api, quietly } from "../../shellApi";
import { activeTab, shellStore, useShell } from "../../store/shellStore";
import { BrowserImport } from "../dialogs/BrowserImport";
import { hostLabel } from "./bookmarks";
import { connectionAddress, effectiveTimezone, pinnedWith, proxyStatusOf, routeLabel, tabsLine } from "./workspaces";

const call = (p: Promise<unknown>, what: string) => quietly(p, what);

function ProxyTimezoneLine({ ws, showOverride }: { ws: Workspace; showOverride: boolean }) {
  const status = proxyStatusOf(ws);
  return (
    <div className="flex items-center gap-1 text-[10.5px] text-fg-mute">
      <Clock size={11} />
      <span>{effectiveTimezone(ws)}</span>
      {showOverride && ws.proxy?.timezoneManual ? <span className="text-accent"> (manual)</span> : null}
      {showOverride ? (
        <span>
          {" · override: "}
          <span className={status.overrideApplied === true ? "text-success" : "text-yellow-400"}>
            {status.overrideApplied === true ? "on" : "pending"}
          </span>
        </span>
      ) : null}
    </div>
  );
}

function DeleteDialog({ ws, onClose }: { ws: Workspace; onClose: () => void }) {
  return createPortal(
    <div className="no-drag fixed inset-0 z-[200] flex items-center justify-center bg-black/50" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-label={`Delete ${ws.name.toUpperCase()}?`} className="w-full max-w-sm rounded-2xl bg-bg-panel p-5 text-fg shadow-panel">
        <h2 className="text-[14px] font-semibold">Delete {ws.name.toUpperCase()}?</h2>
        <p className="mt-2 text-[12.5px] text-fg-dim">This removes its tabs and saved session data (cookies, logins) for that workspace.</p>
        <div className="mt-5 flex justify-end gap-2">
          <Button onClick={onClose}>Cancel</Button>
          <Button
            variant="danger"
            onClick={() => {
              call(api().deleteWorkspace(ws.id), "deleteWorkspace");
              onClose();
            }}
          >
            Delete
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

function WorkspaceRow({ ws, active, only, onDelete }: { ws: Workspace; active: boolean; only: boolean; onDelete: () => void }) {
  const status = proxyStatusOf(ws);
  const stop = (run: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    run();
  };
  const pinCurrent = () => {
    const list = pinnedWith(ws, activeTab(shellStore.getState())?.url);
    if (list) call(api().updateWorkspace(ws.id, { pinnedAppUrls: list }), "updateWorkspace");
  };
  const errors = status.healthErrors ?? 0;
  return (
    <div
      data-workspace-row={ws.id}
      aria-current={active ? "true" : undefined}
      onClick={() => call(api().switchWorkspace(ws.id), "switchWorkspace")}
      className={cn("group flex cursor-default items-start gap-3 border-b border-border/10 px-4 py-3 last:border-b-0", active ? "bg-bg-raised" : "hover:bg-bg-raised/50")}
    >
      <WorkspaceAvatar workspace={ws} size={28} />
      <div className="min-w-0 flex-1 text-[11px]">
        <div className="flex items-center gap-1.5 text-[12.5px] font-semibold">
          <span className="truncate">{ws.name.toUpperCase()}</span>
          {ws.incognito ? <span className="rounded bg-purple-500/20 px-1 text-[9.5px] text-purple-300">incognito</span> : null}
          {ws.mirrorOf ? (
            <span title="Shares cookies & storage with original" className="rounded bg-bg-sunken px-1 text-[9.5px] text-fg-dim">
              mirror
            </span>
          ) : null}
        </div>
        <div className="text-fg-dim">{tabsLine(ws)}</div>
        <div className="flex items-center gap-1 text-fg-mute">
          <MapPin size={11} />
          {routeLabel(ws)} · {connectionAddress(ws)}
        </div>
        <ProxyTimezoneLine ws={ws} showOverride={!!ws.proxy} />
        {ws.proxy ? (
          <div className="truncate text-fg-mute">
            health errors: <span className={errors > 0 ? "text-danger" : "text-success"}>{errors}</span>
            {status.lastError ? `· ${status.lastError}` : ""}
          </div>
        ) : null}
      </div>
      <div className="flex gap-0.5 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
        {active ? (
          <IconButton tooltip="Pin current tab as site shortcut" size="sm" onClick={stop(pinCurrent)}>
            <Pin size={13} />
          </IconButton>
        ) : null}
        <IconButton tooltip={ws.muted ? "Unmute" : "Mute workspace"} size="sm" onClick={stop(() => call(api().muteWorkspace(ws.id, !ws.muted), "muteWorkspace"))}>
          {ws.muted ? <VolumeX size={13} /> : <Volume2 size={13} />}
        </IconButton>
        <IconButton tooltip="Edit" size="sm" onClick={stop(() => shellStore.getState().setShowWorkspaceForm({ mode: "edit", workspace: ws }))}>
          <Pencil size={13} />
        </IconButton>
        <IconButton tooltip="Delete workspace" size="sm" disabled={only} onClick={stop(onDelete)}>
          <Trash2 size={13} />
        </IconButton>
      </div>
    </div>
  );
}

function ArchivedTabsList({ ws }: { ws: Workspace }) {
  const [open, setOpen] = useState(false);
  if (ws.archivedTabs.length === 0) return null;
  const tabs = ws.archivedTabs.slice().reverse();
  return (
    <div data-archived={ws.id} className="rounded-xl border border-border/10 bg-bg-panel/60">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="no-drag flex w-full items-center gap-2 px-4 py-2.5 text-left text-[12px]">
        <Archive size={13} className="text-fg-dim" />
        <span className="flex-1">
          {ws.name} — {ws.archivedTabs.length} archived
        </span>
        <ChevronDown size={13} className={cn("text-fg-mute transition", open && "rotate-180")} />
      </button>
      {open ? (
        <div className="px-2 pb-2">
          <button type="button" onClick={() => call(api().clearArchivedTabs(ws.id), "clearArchivedTabs")} className="no-drag px-2 py-1 text-[11px] text-accent hover:underline">
            Close all
          </button>
          {tabs.map((t) => (
            <div key={t.id} data-archived-tab={t.id} className="group flex items-center gap-2 rounded-lg px-2 py-1.5 hover:bg-bg-raised">
              <SiteIcon favicon={t.favicon} url={t.url} />
              <span className="min-w-0 flex-1 truncate text-[12px]">{t.title || t.url}</span>
              <span className="text-[10.5px] text-fg-mute">{formatTimeAgo(t.archivedAt)}</span>
              <div className="flex opacity-0 group-hover:opacity-100 focus-within:opacity-100">
                <IconButton tooltip="Carry on with this tab" size="sm" onClick={() => call(api().restoreArchivedTab(ws.id, t.id), "restoreArchivedTab")}>
                  <RotateCcw size={12} />
                </IconButton>
                <IconButton tooltip="Close tab" size="sm" onClick={() => call(api().removeArchivedTab(ws.id, t.id), "removeArchivedTab")}>
                  <X size={12} />
                </IconButton>
              </div>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function WorkspaceList() {
  const workspaces = useShell((s) => s.state.workspaces);
  const activeId = useShell((s) => s.state.activeWorkspaceId);
  const [deleting, setDeleting] = useState<Workspace | null>(null);
  const withPins = workspaces.filter((w) => w.pinnedAppUrls.length > 0);
  const withArchive = workspaces.filter((w) => w.archivedTabs.length > 0);
  return (
    <div className="flex flex-col gap-3">
      <div>
        <IconButton tooltip="New workspace" size="sm" onClick={() => shellStore.getState().setShowWorkspaceForm({ mode: "create" })}>
          <Plus size={14} />
        </IconButton>
      </div>
      <div className="overflow-hidden rounded-xl border border-border/10 bg-bg-panel/60">
        {workspaces.map((ws) => (
          <WorkspaceRow key={ws.id} ws={ws} active={ws.id === activeId} only={workspaces.length <= 1} onDelete={() => setDeleting(ws)} />
        ))}
      </div>
      {withPins.length > 0 ? (
        <>
          <div className="mt-2 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Pinned sites</div>
          {withPins.map((ws) => (
            <div key={ws.id} data-pinned={ws.id} className="rounded-xl border border-border/10 bg-bg-panel/60 p-3">
              <div className="mb-2 flex items-center gap-2 text-[12px]">
                <span className="h-2 w-2 rounded-full" style={{ background: ws.color }} />
                {ws.name}
              </div>
              <div className="flex flex-wrap gap-1.5">
                {ws.pinnedAppUrls.map((url) => (
                  <div key={url} className="group flex items-center">
                    <Button
                      size="sm"
                      title={url}
                      onClick={() => {
                        call(api().switchWorkspace(ws.id), "switchWorkspace");
                        call(api().createTab({ workspaceId: ws.id, url, activate: true }), "createTab");
                      }}
                    >
                      {hostLabel(url)} <ExternalLink size={11} />
                    </Button>
                    <IconButton
                      tooltip="Remove pinned site"
                      size="sm"
                      className="opacity-0 group-hover:opacity-100"
                      onClick={() => call(api().updateWorkspace(ws.id, { pinnedAppUrls: ws.pinnedAppUrls.filter((u) => u !== url) }), "updateWorkspace")}
                    >
                      <X size={11} />
                    </IconButton>
                  </div>
                ))}
              </div>
            </div>
          ))}
        </>
      ) : null}
      {withArchive.length > 0 ? (
        <>
          <div className="mt-2 flex items-center gap-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">
            <Archive size={12} /> Archived tabs
          </div>
          {withArchive.map((ws) => (
            <ArchivedTabsList key={ws.id} ws={ws} />
          ))}
        </>
      ) : null}
      {deleting ? <DeleteDialog ws={deleting} onClose={() => setDeleting(null)} /> : null}
    </div>
  );
}

/** Switching, creating, editing, muting and deleting workspaces; their pinned sites and archived tabs. */
export function WorkspacesPage() {
  const [tab, setTab] = useState<"workspaces" | "profiles">("workspaces");
  return (
    <div data-workspaces-page className="flex flex-col gap-3">
      <SectionHeader title="Workspaces" />
      <PillTabs
        value={tab}
        onChange={setTab}
        tabs={[
          { id: "workspaces", label: " Workspaces", icon: Layers },
          { id: "profiles", label: " Import", icon: Download },
        ]}
      />
      {tab === "workspaces" ? (
        <WorkspaceList />
      ) : (
        <>
          <SectionHeader title="Import from another browser" />
          <BrowserImport />
        </>
      )}
    </div>
  );
}
