import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import {
  BedDouble,
  Columns2,
  Copy,
  FolderPlus,
  Pin,
  PinOff,
  RotateCw,
  Rows2,
  Volume2,
  VolumeX,
  X,
  XCircle,
} from "lucide-react";
import type { Tab, Workspace } from "../../bridge/types";
import { api, errorText } from "../../shellApi";
import { useMenuLifecycle } from "../../controls/useMenuLifecycle";
import { useShell } from "../../store/shellStore";
import { cn } from "../../controls/cn";
import { isWebUrl, tabMenuPlacement, tabsToClose, type CloseWhich } from "./tabModel";

/** The web translation service the "Translate page" item opens. */
export const TRANSLATE_HOST = "https://translate.google.com";

export function translateUrl(pageUrl: string): string {
  return `${TRANSLATE_HOST}/translate?sl=auto&tl=en&u=${encodeURIComponent(pageUrl)}`;
}

interface Props {
  x: number;
  y: number;
  tab: Tab;
  ws: Workspace;
  onClose: () => void;
  topbarMode?: boolean;
}

function Row({ icon, label, danger, run }: { icon: ReactNode; label: string; danger?: boolean; run: () => Promise<unknown> }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={cn(
        "no-drag flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[12.5px] outline-none",
        "hover:bg-bg-raised focus-visible:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent",
        danger ? "text-danger" : "text-fg",
      )}
      onClick={(e) => {
        e.stopPropagation();
        void run();
      }}
    >
      <span className="flex w-4 shrink-0 justify-center text-fg-dim">{icon}</span>
      <span className="truncate">{label}</span>
    </button>
  );
}

const Rule = () => <div role="separator" className="my-1 h-px bg-border/10" />;
const Heading = ({ text }: { text: string }) => (
  <div className="px-2.5 pt-1 pb-0.5 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{text}</div>
);

export function TabContextMenu({ x, y, tab, ws, onClose, topbarMode = false }: Props) {
  const settings = useShell((s) => s.state.settings);
  const extended = settings.showExtendedTabMenu === true;
  const ref = useRef<HTMLDivElement>(null);

  useMenuLifecycle(ref, onClose, { glass: true, focusFirst: true, keepOnRightButton: true, deferOutside: true, closeOnScroll: true });

  const a = api();
  const act = (call: () => Promise<unknown>) => async () => {
    try {
      await call();
      onClose();
    } catch (e) {
      console.debug("tab menu action was refused:", errorText(e));
    }
  };
  const closeMany = (which: CloseWhich) =>
    act(async () => {
      for (const id of tabsToClose(ws.tabs, tab.id, which)) await a.closeTab(ws.id, id);
    });
  const splitInto = (mode: "horizontal" | "vertical") =>
    act(async () => {
      await a.updateSettings({ splitMode: mode });
      await a.setSplitTab(ws.id, tab.id);
    });

  const splitShown = !!ws.splitTabId && ws.splitTabId !== ws.activeTabId;
  const inPair = splitShown && (tab.id === ws.splitTabId || tab.id === ws.activeTabId);
  const pinnedApps = ws.pinnedAppUrls ?? [];
  const sitePinned = pinnedApps.includes(tab.url);
  const webExtras = extended && topbarMode && isWebUrl(tab.url);
  const group = ws.groups.find((g) => g.id === tab.groupId);

  const groupSection =
    ws.groups.length > 0 ? (
      <>
        <Rule />
        <Heading text={topbarMode ? "Move to group" : "Move to"} />
        {ws.groups.map((g) => (
          <Row
            key={g.id}
            icon={<span className="h-2 w-2 rounded-full" style={{ background: g.color }} />}
            label={g.name}
            run={act(() => a.setTabGroup(ws.id, tab.id, g.id))}
          />
        ))}
        {group ? <Row icon={<X size={14} />} label="Remove from group" run={act(() => a.setTabGroup(ws.id, tab.id, null))} /> : null}
      </>
    ) : null;

  const win = { width: window.innerWidth, height: window.innerHeight };
  const { left, top } = tabMenuPlacement(x, y, extended, win);

  return createPortal(
    <div className="fixed inset-0 z-[8000]" onContextMenu={(e) => e.preventDefault()}>
      <div
        ref={ref}
        role="menu"
        aria-label={`Tab menu: ${tab.title || tab.url}`}
        data-native-hole
        className="glass fixed max-h-[calc(100vh-16px)] min-w-[200px] overflow-y-auto rounded-xl p-1 shadow-panel"
        style={{ left, top }}
        onMouseDown={(e) => e.stopPropagation()}
      >
        <Row icon={<RotateCw size={14} />} label="Reload" run={act(() => a.reloadTabById(ws.id, tab.id))} />
        <Row icon={<Copy size={14} />} label="Duplicate" run={act(() => a.duplicateTab(ws.id, tab.id))} />
        <Row
          icon={tab.pinned ? <PinOff size={14} /> : <Pin size={14} />}
          label={tab.pinned ? "Unpin tab" : "Pin tab"}
          run={act(() => a.pinTab(ws.id, tab.id, !tab.pinned))}
        />
        <Row
          icon={tab.muted ? <Volume2 size={14} /> : <VolumeX size={14} />}
          label={tab.muted ? "Unmute tab" : "Mute tab"}
          run={act(() => a.muteTab(ws.id, tab.id, !tab.muted))}
        />
        {extended && topbarMode ? <Row icon={<BedDouble size={14} />} label="Sleep tab" run={act(() => a.sleepTab(ws.id, tab.id))} /> : null}
        {webExtras ? (
          <>
            <Row
              icon={<Pin size={14} />}
              label={sitePinned ? "Unpin site shortcut" : "Pin site to workspace"}
              run={act(() =>
                a.updateWorkspace(ws.id, {
                  pinnedAppUrls: sitePinned ? pinnedApps.filter((u) => u !== tab.url) : [...pinnedApps, tab.url],
                }),
              )}
            />
            <Row
              icon={<span className="text-[10px] font-semibold">Aa</span>}
              label="Translate page"
              run={act(() => a.createTab({ workspaceId: ws.id, url: translateUrl(tab.url), activate: true }))}
            />
          </>
        ) : null}
        {ws.tabs.length >= 2 && settings.showContextMenuSplitView !== false ? (
          <>
            <Rule />
            <Heading text="Split view" />
            {inPair ? (
              <>
                <Row icon={<XCircle size={14} />} label="Close split view" run={act(() => a.clearSplit(ws.id))} />
                {settings.splitMode === "vertical" ? (
                  <Row icon={<Columns2 size={14} />} label="Switch to side by side" run={act(() => a.updateSettings({ splitMode: "horizontal" }))} />
                ) : (
                  <Row icon={<Rows2 size={14} />} label="Switch to stacked" run={act(() => a.updateSettings({ splitMode: "vertical" }))} />
                )}
              </>
            ) : splitShown ? (
              <>
                <Row icon={<Columns2 size={14} />} label="Show in split pane" run={splitInto("horizontal")} />
                <Row icon={<Rows2 size={14} />} label="Show in split pane (stacked)" run={splitInto("vertical")} />
              </>
            ) : (
              <>
                <Row icon={<Columns2 size={14} />} label="Open in split view" run={splitInto("horizontal")} />
                <Row icon={<Rows2 size={14} />} label="Open split (stacked)" run={splitInto("vertical")} />
              </>
            )}
          </>
        ) : null}
        {extended ? (
          <>
            <Rule />
            <Row
              icon={<FolderPlus size={14} />}
              label="New group with tab"
              run={act(async () => {
                const id = await a.createTabGroup(ws.id);
                if (typeof id === "string" && id) await a.setTabGroup(ws.id, tab.id, id);
              })}
            />
          </>
        ) : null}
        {groupSection}
        {settings.showContextMenuCloseTabs !== false ? (
          <>
            <Rule />
            <Heading text="Close tabs" />
            <Row icon={<X size={14} />} label="Close other tabs" run={closeMany("others")} />
            <Row icon={<X size={14} />} label="Close tabs to the right" run={closeMany("right")} />
            <Row icon={<X size={14} />} label="Close tabs to the left" run={closeMany("left")} />
          </>
        ) : null}
        <Rule />
        <Row icon={<X size={14} />} label="Close tab" danger run={act(() => a.closeTab(ws.id, tab.id))} />
      </div>
    </div>,
    document.body,
  );
}
