import { useEffect, useRef, useState } from "react";
import { Download, ExternalLink, FileText, FolderOpen, Pause, Play, X } from "lucide-react";
import type { DownloadItem } from "../../bridge/types";
import { api, quietly } from "../../shellApi";
import { openInternalPage } from "../../internalPages";
import { IconButton } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { activeTab, shellStore, useShell } from "../../store/shellStore";
import { anchorUnder, Popover, type Anchor } from "./Popover";
import { buttonWanted, downloadStatus, newestDownloads, progressPercent, startsNewDownload } from "./downloadsModel";

function Row({ d }: { d: DownloadItem }) {
  const a = api();
  const running = d.state === "progressing" || d.state === "paused";
  const failed = d.state === "cancelled" || d.state === "interrupted";
  const set = (state: string) => shellStore.getState().upsertDownload({ ...d, state });
  const act = (run: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    run();
  };
  return (
    <div
      data-download-row={d.id}
      title={d.state === "completed" ? `Open ${d.filename}` : d.filename}
      onClick={() => d.state === "completed" && quietly(a.openDownload(d.id), "openDownload")}
      {...(d.state === "completed"
        ? {
            role: "button",
            tabIndex: 0,
            onKeyDown: (e: React.KeyboardEvent) => {
              if (e.key !== "Enter" || e.target !== e.currentTarget) return;
              e.preventDefault();
              quietly(a.openDownload(d.id), "openDownload");
            },
          }
        : {})}
      className={cn("group flex items-center gap-2.5 rounded-md px-2 py-1.5", d.state === "completed" && "cursor-pointer hover:bg-bg-raised")}
    >
      <FileText size={16} className="shrink-0 text-fg-dim" />
      <div className="min-w-0 flex-1">
        <div className={cn("truncate text-[12.5px]", failed && "text-fg-mute line-through")}>{d.filename}</div>
        {running ? (
          <div className="my-1 h-1 overflow-hidden rounded-full bg-border/15">
            <div className={cn("h-full", d.state === "paused" ? "bg-fg-mute" : "bg-accent")} style={{ width: `${progressPercent(d)}%` }} />
          </div>
        ) : null}
        <div className={cn("truncate text-[11px]", failed ? "text-danger" : "text-fg-mute")}>{downloadStatus(d)}</div>
      </div>
      <div className={cn("flex shrink-0 gap-0.5", !running && "opacity-0 group-focus-within:opacity-100 group-hover:opacity-100")}>
        {d.state === "progressing" ? (
          <IconButton size="sm" tooltip="Pause" onClick={act(() => (quietly(a.pauseDownload(d.id), "pauseDownload"), set("paused")))}>
            <Pause size={12} />
          </IconButton>
        ) : null}
        {d.state === "paused" ? (
          <IconButton size="sm" tooltip="Resume" onClick={act(() => (quietly(a.resumeDownload(d.id), "resumeDownload"), set("progressing")))}>
            <Play size={12} />
          </IconButton>
        ) : null}
        {running ? (
          <IconButton size="sm" tooltip="Cancel" onClick={act(() => (quietly(a.cancelDownload(d.id), "cancelDownload"), set("cancelled")))}>
            <X size={12} />
          </IconButton>
        ) : null}
        {d.state === "completed" ? (
          <IconButton size="sm" tooltip="Show in folder" onClick={act(() => quietly(a.showDownload(d.id), "showDownload"))}>
            <FolderOpen size={12} />
          </IconButton>
        ) : null}
      </div>
    </div>
  );
}

export function DownloadsPopup() {
  const downloads = useShell((s) => s.downloads);
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const button = useRef<HTMLButtonElement>(null);
  const seen = useRef<Set<string> | null>(null);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (startsNewDownload(seen.current, downloads)) {
      setNow(Date.now());
      // The button is drawn by now or on this render; anchor to where it will stand.
      requestAnimationFrame(() => {
        if (button.current) setAnchor(anchorUnder(button.current, 4));
      });
    }
    seen.current = new Set(downloads.map((d) => d.id));
  }, [downloads]);

  // A panel that opened by itself for a new download would otherwise stay over whatever the
  // user turns to next (the Downloads page included): a change of the shown page closes it.
  const shown = useShell((s) => {
    const t = activeTab(s);
    return t ? `${t.id} ${t.url}` : "";
  });
  const shownAtOpen = useRef(shown);
  useEffect(() => {
    if (anchor === null) shownAtOpen.current = shown;
    else if (shown !== shownAtOpen.current) setAnchor(null);
  }, [anchor, shown]);

  if (!anchor && !buttonWanted(downloads, now)) return null;
  const close = () => setAnchor(null);
  const full = () => {
    close();
    quietly(openInternalPage("downloads"), "opening downloads");
  };
  const rows = newestDownloads(downloads);
  return (
    <>
      <IconButton
        ref={button}
        tooltip="Downloads"
        className="relative"
        aria-expanded={anchor !== null}
        onClick={(e) => setAnchor(anchor ? null : anchorUnder(e.currentTarget, 4))}
      >
        <Download size={15} />
        {downloads.some((d) => d.state === "progressing") ? (
          <span className="absolute top-1 right-1 h-1.5 w-1.5 rounded-full bg-accent" aria-hidden="true" />
        ) : null}
      </IconButton>
      {anchor ? (
        <Popover onClose={close} label="Recent downloads" closeOnBlur closeOnResize style={{ ...anchor, width: 360 }} className="p-2 shadow-panel">
          <div className="flex items-center justify-between px-1 pb-1.5">
            <span className="text-[12.5px] font-semibold">Recent download history</span>
            <div className="flex gap-0.5">
              <IconButton size="sm" tooltip="Full download history" onClick={full}>
                <ExternalLink size={12} />
              </IconButton>
              <IconButton size="sm" tooltip="Close" onClick={close}>
                <X size={12} />
              </IconButton>
            </div>
          </div>
          {rows.length ? (
            rows.map((d) => <Row key={d.id} d={d} />)
          ) : (
            <div className="flex flex-col items-center gap-2 py-6 text-[12px] text-fg-mute">
              <Download size={18} />
              No downloads yet
            </div>
          )}
          <button type="button" onClick={full} className="mt-1 w-full rounded-md py-1.5 text-[12px] text-accent hover:bg-bg-raised">
            Full download history
          </button>
        </Popover>
      ) : null}
    </>
  );
}
