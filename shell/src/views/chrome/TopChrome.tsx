import { ArrowLeft, ArrowRight, Camera, Maximize2, Minus, RotateCw, X } from "lucide-react";
import { api, quietly } from "../../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { dragRowMouseDown } from "../../controls/windowDrag";
import { IconButton } from "../../controls/controls";
import { activeTab, setting, useShell } from "../../store/shellStore";
import { AppMenuButton } from "../tabs/TabRail";
import { HorizontalTabStrip } from "../tabs/HorizontalTabStrip";
import { BookmarksBar } from "./BookmarksBar";
import { AddressInput } from "./AddressInput";
import { DownloadsPopup } from "../toolbar/DownloadsPopup";
import { ExtensionsMenu } from "../toolbar/ExtensionsMenu";
import { ProfileMenu, WorkspaceSwitcher } from "../toolbar/WorkspacePopovers";
import { UpdatePill } from "../toolbar/UpdatePill";
import { AppMenu } from "../toolbar/AppMenu";
import { keyHint } from "../../shortcuts";

export function WindowControls() {
  const a = api();
  return (
    <div className="no-drag flex shrink-0 items-center gap-0.5">
      <IconButton tooltip="Minimize (Alt+M)" className="h-8 w-8" onClick={() => a.minimizeWindow()}>
        <Minus size={15} />
      </IconButton>
      <IconButton tooltip="Maximize (Alt+X)" className="h-8 w-8" onClick={() => a.maximizeWindow()}>
        <Maximize2 size={13} />
      </IconButton>
      <IconButton tooltip="Close (Alt+Q)" className="h-8 w-8 hover:bg-danger hover:text-white" onClick={() => a.closeWindow()}>
        <X size={15} />
      </IconButton>
    </div>
  );
}

export function ToolbarActions() {
  const capture = async () => {
    try {
      const dataUrl = await api().captureTab();
      if (typeof dataUrl === "string" && dataUrl) dispatchPageEvent(PAGE_EVENTS.screenshot, { dataUrl });
    } catch (e) {
      console.debug("captureTab was refused:", e);
    }
  };
  return (
    <div className="no-drag flex shrink-0 items-center gap-0.5">
      <IconButton tooltip="Capture screenshot" onClick={() => void capture()}>
        <Camera size={15} />
      </IconButton>
      <DownloadsPopup />
      <ExtensionsMenu />
      <ProfileMenu />
      <UpdatePill />
      <AppMenu />
    </div>
  );
}

function NavButtons() {
  const tab = useShell(activeTab);
  const a = api();
  return (
    <div className="no-drag flex shrink-0 items-center gap-0.5">
      <IconButton tooltip="Back (Alt+←)" disabled={!tab?.canGoBack} onClick={() => quietly(a.navBack(), "navBack")}>
        <ArrowLeft size={15} />
      </IconButton>
      <IconButton tooltip="Forward (Alt+→)" disabled={!tab?.canGoForward} onClick={() => quietly(a.navForward(), "navForward")}>
        <ArrowRight size={15} />
      </IconButton>
      <IconButton tooltip={`Reload (${keyHint("reload")})`} disabled={!tab} onClick={() => quietly(a.reloadTab(), "reloadTab")}>
        <RotateCw size={14} />
      </IconButton>
      <div className="mx-1 h-4 w-px bg-border/15" aria-hidden="true" />
    </div>
  );
}

const dragRow = "drag flex h-10 shrink-0 items-center gap-1.5 px-2";

export function TopChrome({ topbarMode = false }: { topbarMode?: boolean }) {
  const activityBarHidden = useShell((s) => setting(s, "activityBarHidden") === true);
  const showBookmarksBar = useShell((s) => setting(s, "showBookmarksBar") === true);
  return (
    <header className="shrink-0 bg-bg-panel">
      {topbarMode ? (
        <>
          <div data-top-chrome className={dragRow} onMouseDownCapture={dragRowMouseDown}>
            <AppMenuButton />
            <WorkspaceSwitcher />
            <NavButtons />
            <HorizontalTabStrip />
            <WindowControls />
          </div>
          <div className="flex h-10 items-center gap-1.5 px-2">
            <AddressInput />
            <ToolbarActions />
          </div>
        </>
      ) : (
        <div data-top-chrome className={dragRow} onMouseDownCapture={dragRowMouseDown}>
          {activityBarHidden ? <AppMenuButton /> : null}
          <WorkspaceSwitcher />
          <NavButtons />
          <AddressInput />
          <ToolbarActions />
          <WindowControls />
        </div>
      )}
      {showBookmarksBar ? <BookmarksBar /> : null}
    </header>
  );
}
