// The workspace switcher left of the navigation buttons and the profile menu in the toolbar.
import { useState } from "react";
import { Camera, Check, ChevronDown, Plus, Settings2 } from "lucide-react";
import { api, quietly } from "../../shellApi";
import { openInternalPage } from "../../internalPages";
import { pickPicture, WorkspaceAvatar } from "../../controls/pictures";
import { cn } from "../../controls/cn";
import { activeWorkspace, shellStore, useShell } from "../../store/shellStore";
import { anchorUnder, PanelRow, Popover, type Anchor } from "./Popover";

const tabCount = (n: number) => `${n} ${n === 1 ? "tab" : "tabs"}`;

export function WorkspaceSwitcher() {
  const ws = useShell(activeWorkspace);
  const workspaces = useShell((s) => s.state.workspaces);
  const [anchor, setAnchor] = useState<{ left: number; top: number } | null>(null);
  if (!ws) return null;
  const close = () => setAnchor(null);
  const switchTo = (id: string) => {
    quietly(api().switchWorkspace(id), "switchWorkspace");
    close();
  };
  return (
    <>
      <button
        type="button"
        title="Switch workspace"
        aria-label="Switch workspace"
        aria-expanded={anchor !== null}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setAnchor(anchor ? null : { left: Math.round(r.left), top: Math.round(r.bottom + 4) });
        }}
        className="no-drag flex h-7 max-w-[160px] shrink-0 items-center gap-1.5 rounded-full px-2 text-[11px] font-semibold tracking-wide hover:bg-bg-raised"
      >
        <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: ws.color }} />
        <span className="truncate">{ws.name.toUpperCase()}</span>
        <ChevronDown size={12} className={cn("shrink-0 transition", anchor ? "" : "-rotate-90")} />
      </button>
      {anchor ? (
        <Popover onClose={close} label="Workspaces" glass style={{ left: anchor.left, top: anchor.top, width: 240 }} className="p-1.5">
          <div className="px-2 pt-1 pb-1.5 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Workspaces</div>
          {workspaces
            .filter((w) => !w.incognito)
            .map((w) => {
              const current = w.id === ws.id;
              return (
                <div
                  key={w.id}
                  data-switcher-row={w.id}
                  onClick={() => !current && switchTo(w.id)}
                  className={cn("flex h-9 items-center gap-2 rounded-md px-2 text-[12px]", !current && "cursor-pointer hover:bg-bg-raised")}
                >
                  <WorkspaceAvatar workspace={w} size={20} />
                  <span className="min-w-0 flex-1 truncate font-medium">{w.name.toUpperCase()}</span>
                  <span className="text-[11px] text-fg-mute">{w.tabs.length}t</span>
                  <button
                    type="button"
                    disabled={current}
                    title={current ? "Current workspace" : "Switch workspace"}
                    aria-label={current ? "Current workspace" : "Switch workspace"}
                    onClick={(e) => {
                      e.stopPropagation();
                      switchTo(w.id);
                    }}
                    className="flex h-6 w-6 items-center justify-center rounded-full text-fg-dim hover:bg-bg-raised disabled:text-accent"
                  >
                    {current ? <Check size={13} /> : <ChevronDown size={13} className="-rotate-90" />}
                  </button>
                </div>
              );
            })}
          <div className="my-1 h-px bg-border/10" role="separator" />
          <PanelRow
            icon={<Plus size={14} />}
            label="New Workspace"
            onClick={() => {
              shellStore.getState().setShowWorkspaceForm({ mode: "create" });
              close();
            }}
          />
        </Popover>
      ) : null}
    </>
  );
}

export function ProfileMenu() {
  const ws = useShell(activeWorkspace);
  const workspaces = useShell((s) => s.state.workspaces);
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  if (!ws) return null;
  const close = () => setAnchor(null);
  const others = workspaces.filter((w) => w.id !== ws.id && !w.incognito);
  const email = typeof ws.linkedProfile?.accountEmail === "string" ? ws.linkedProfile.accountEmail : "";
  const a = api();
  const changePicture = async () => {
    const picture = await pickPicture();
    if (picture) quietly(a.updateWorkspace(ws.id, { avatar: picture }), "updateWorkspace");
  };
  return (
    <>
      <button
        type="button"
        title={ws.incognito ? "Incognito" : ws.name}
        aria-label={ws.incognito ? "Incognito" : ws.name}
        aria-expanded={anchor !== null}
        onClick={(e) => setAnchor(anchor ? null : anchorUnder(e.currentTarget, 6))}
        className="no-drag flex h-7 w-7 shrink-0 items-center justify-center rounded-full hover:bg-bg-raised"
      >
        <WorkspaceAvatar workspace={ws} size={22} />
      </button>
      {anchor ? (
        <Popover onClose={close} label="Profile" glass style={{ ...anchor, width: 300 }} className="overflow-hidden">
          <div className="flex items-center gap-3 p-4" style={{ background: `${ws.color}1f` }}>
            <div className="relative">
              <button
                type="button"
                disabled={ws.incognito}
                title={ws.incognito ? undefined : ws.avatar ? "Change picture" : "Add your picture"}
                aria-label={ws.incognito ? "Workspace picture" : ws.avatar ? "Change picture" : "Add your picture"}
                onClick={() => void changePicture()}
                className="rounded-full"
              >
                <WorkspaceAvatar workspace={ws} size={64} />
              </button>
              {ws.incognito ? null : (
                <span className="pointer-events-none absolute right-0 bottom-0 flex h-5 w-5 items-center justify-center rounded-full bg-bg-panel text-fg-dim">
                  <Camera size={11} />
                </span>
              )}
            </div>
            <div className="min-w-0 flex-1">
              <div className="truncate text-[14px] font-semibold">{ws.incognito ? "Incognito" : ws.name}</div>
              <div className="truncate text-[11.5px] text-fg-mute">{email || tabCount(ws.tabs.length)}</div>
              {ws.avatar && !ws.incognito ? (
                <button
                  type="button"
                  className="mt-1 text-[11px] text-fg-dim underline-offset-2 hover:underline"
                  onClick={() => quietly(a.updateWorkspace(ws.id, { avatar: null }), "updateWorkspace")}
                >
                  Remove picture
                </button>
              ) : null}
            </div>
          </div>
          <div className="p-1.5">
            {others.length ? (
              <>
                <div className="px-2 pt-1 pb-1 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">Other workspaces</div>
                {others.map((w) => (
                  <PanelRow
                    key={w.id}
                    icon={<WorkspaceAvatar workspace={w} size={24} />}
                    label={w.name}
                    onClick={() => {
                      quietly(a.switchWorkspace(w.id), "switchWorkspace");
                      close();
                    }}
                  />
                ))}
                <div className="my-1 h-px bg-border/10" role="separator" />
              </>
            ) : null}
            <PanelRow
              icon={<Plus size={14} />}
              label="Add workspace"
              onClick={() => {
                shellStore.getState().setShowWorkspaceForm({ mode: "create" });
                close();
              }}
            />
            <PanelRow
              icon={<Settings2 size={14} />}
              label="Manage workspaces"
              onClick={() => {
                quietly(openInternalPage("workspaces"), "opening workspaces");
                close();
              }}
            />
          </div>
        </Popover>
      ) : null}
    </>
  );
}
