import { useEffect, useMemo, useRef, useState } from "react";
import { Copy, FileText, FolderOpen, Pause, Play, X } from "lucide-react";
import type { DownloadItem } from "../../bridge/types";
import { Button, IconButton, Input } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { appIconFor, formatBytes, formatSpeed, formatTimeLeft } from "../../format";
import { closeInternalPage } from "../../internalPages";
import { api, errorText, quietly } from "../../shellApi";
import { setting, shellStore, useShell } from "../../store/shellStore";
import { completedWithPaths, downloadHost, downloadView, groupDownloads, isActive } from "./downloads";

/** The ids of completed downloads whose files are gone, checked whenever that set of downloads changes. */
function useDeletedFiles(downloads: readonly DownloadItem[]): ReadonlySet<string> {
  const [deleted, setDeleted] = useState<ReadonlySet<string>>(new Set());
  const { key, items } = completedWithPaths(downloads);
  const latest = useRef(items);
  latest.current = items;
  useEffect(() => {
    const checked = latest.current;
    if (checked.length === 0) {
      setDeleted(new Set());
      return;
    }
    let current = true;
    api()
      .pathsExist(checked.map((d) => d.savePath))
      .then(
        (flags) => {
          if (!current || !Array.isArray(flags)) return;
          setDeleted(new Set(checked.filter((_, i) => flags[i] === false).map((d) => d.id)));
        },
        (e: unknown) => console.debug("pathsExist was refused:", errorText(e)),
      );
    return () => {
      current = false;
    };
  }, [key]);
  return deleted;
}

function removeFromList(ids: readonly string[]): void {
  const s = shellStore.getState();
  s.setDownloads(s.downloads.filter((d) => !ids.includes(d.id)));
}

function DownloadCard({ d, deleted }: { d: DownloadItem; deleted: ReadonlySet<string> }) {
  const v = downloadView(d, deleted);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);

  const paused = d.state === "paused";
  const act = (method: "pauseDownload" | "resumeDownload" | "cancelDownload", state: string) => {
    quietly(api()[method](d.id), method);
    shellStore.getState().upsertDownload({ ...d, state });
  };
  const sizes = `${formatBytes(d.receivedBytes)}${d.totalBytes > 0 ? ` of ${formatBytes(d.totalBytes)}` : ""}`;
  const copy = () => {
    navigator.clipboard.writeText(d.url).then(
      () => setCopied(true),
      (e: unknown) => console.debug("copying the address failed:", errorText(e)),
    );
  };

  return (
    <div data-download={d.id} className="group flex gap-3 rounded-xl border border-border/10 bg-bg-panel/60 p-3">
      <FileText size={28} className={cn("mt-0.5 shrink-0", v.finishedBadly ? "text-fg-mute" : "text-accent")} />
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline gap-2">
          {v.openable ? (
            <button
              type="button"
              onClick={() => quietly(api().openDownload(d.id), "openDownload")}
              className="no-drag truncate text-left text-[13px] text-accent hover:underline"
            >
              {d.filename}
            </button>
          ) : (
            <span className={cn("truncate text-[13px]", v.finishedBadly && "text-fg-mute line-through")}>{d.filename}</span>
          )}
          {v.status ? <span className="shrink-0 text-[11px] text-fg-mute">{v.status}</span> : null}
        </div>
        <div className="truncate text-[11px] text-fg-mute" title={d.url}>
          {downloadHost(d.url)}
        </div>
        {v.active ? (
          <div className="mt-2">
            <div className="h-1 overflow-hidden rounded-full bg-border/15">
              <div
                data-progress
                className={cn("h-full rounded-full", paused ? "bg-fg-mute" : "bg-accent")}
                style={{ width: `${v.percent}%` }}
              />
            </div>
            <div className="mt-1 text-[11px] text-fg-dim">
              {paused
                ? `Paused • ${sizes}`
                : `${formatSpeed(d.bytesPerSecond)} – ${sizes}, ${formatTimeLeft(d.etaSeconds)}`}
            </div>
            <div className="mt-2 flex gap-2">
              {paused ? (
                <Button size="sm" onClick={() => act("resumeDownload", "progressing")}>
                  <Play size={12} /> Resume
                </Button>
              ) : (
                <Button size="sm" onClick={() => act("pauseDownload", "paused")}>
                  <Pause size={12} /> Pause
                </Button>
              )}
              <Button size="sm" onClick={() => act("cancelDownload", "cancelled")}>
                Cancel
              </Button>
            </div>
          </div>
        ) : null}
      </div>
      <div className="flex shrink-0 items-start gap-0.5">
        <IconButton tooltip={copied ? "Copied" : "Copy download link"} size="sm" onClick={copy}>
          <Copy size={13} />
        </IconButton>
        {v.openable ? (
          <IconButton tooltip="Show in folder" size="sm" onClick={() => quietly(api().showDownload(d.id), "showDownload")}>
            <FolderOpen size={13} />
          </IconButton>
        ) : null}
        {!v.active ? (
          <IconButton
            tooltip="Remove from list"
            size="sm"
            onClick={() => {
              quietly(api().removeDownload(d.id), "removeDownload");
              removeFromList([d.id]);
            }}
          >
            <X size={13} />
          </IconButton>
        ) : null}
      </div>
    </div>
  );
}

/** The active workspace's download history, grouped by day, newest first. */
export function DownloadsPage() {
  const downloads = useShell((s) => s.downloads);
  const theme = useShell((s) => setting(s, "theme") ?? "dark");
  const [search, setSearch] = useState("");
  const deleted = useDeletedFiles(downloads);
  const groups = useMemo(() => groupDownloads(downloads, search), [downloads, search]);
  const finished = downloads.filter((d) => !isActive(d));
  const searchRef = useRef<HTMLInputElement>(null);
  useEffect(() => searchRef.current?.focus(), []);

  const clearAll = async () => {
    const ids = finished.map((d) => d.id);
    await Promise.allSettled(ids.map((id) => api().removeDownload(id)));
    removeFromList(ids);
  };

  return (
    <div data-settings-page data-page="downloads" className="absolute inset-0 z-10 flex flex-col overflow-hidden bg-bg-sunken text-fg">
      <header className="grid h-16 shrink-0 grid-cols-[1fr_minmax(0,680px)_1fr] items-center gap-4 border-b border-border/10 px-6">
        <div className="flex items-center gap-2.5">
          <img src={appIconFor(theme)} alt="" width={28} height={28} draggable={false} />
          <h1 className="text-[15px] font-semibold">Download history</h1>
        </div>
        <Input
          ref={searchRef}
          aria-label="Search download history"
          placeholder="Search download history"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && search) {
              e.preventDefault();
              e.stopPropagation();
              e.nativeEvent.stopImmediatePropagation();
              setSearch("");
            }
          }}
        />
        <div className="flex items-center justify-end gap-2">
          <Button size="sm" disabled={finished.length === 0} onClick={() => void clearAll()}>
            Clear all
          </Button>
          <IconButton tooltip="Close" onClick={closeInternalPage}>
            <X size={16} />
          </IconButton>
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-[680px] flex-col gap-2 px-6 py-5">
          {groups.length === 0 ? (
            <div className="py-16 text-center text-[13px] text-fg-mute">
              {search ? "No search results found" : "Files you download appear here"}
            </div>
          ) : (
            groups.map((g) => (
              <section key={g.label} className="flex flex-col gap-2">
                <h2 className="mt-3 text-[12px] font-semibold text-fg-dim">{g.label}</h2>
                {g.items.map((d) => (
                  <DownloadCard key={d.id} d={d} deleted={deleted} />
                ))}
              </section>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
