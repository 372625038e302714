import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Loader2, X } from "lucide-react";
import type { DownloadItem } from "../../bridge/types";
import { api, errorText } from "../../shellApi";
import { PAGE_EVENTS } from "../../pageEvents";
import { Button, IconButton } from "../../controls/controls";
import { activeWorkspace, shellStore, useShell } from "../../store/shellStore";
import { CheckMark } from "./parts";

export const CLEAR_DATA_OPTIONS = [
  { id: "history", label: "Browsing history", hint: "The pages you visited in this workspace." },
  { id: "downloads", label: "Download history", hint: "The list of downloads. The files stay on your computer." },
  { id: "site", label: "Cookies, cache and site data", hint: "Signs you out of most sites. Also removes saved passwords." },
] as const;

export type ClearSelection = Record<(typeof CLEAR_DATA_OPTIONS)[number]["id"], boolean>;

/** Deletes the chosen data in order, each step awaited; the first failure stops the rest. */
export async function clearWorkspaceData(workspaceId: string, selection: ClearSelection, downloads: readonly DownloadItem[]): Promise<void> {
  const a = api();
  if (selection.history) await a.clearHistory(workspaceId);
  if (selection.downloads) {
    for (const d of downloads) {
      if (d.workspaceId === workspaceId && d.state !== "progressing" && d.state !== "paused") await a.removeDownload(d.id);
    }
  }
  if (selection.site) await a.clearWorkspaceData(workspaceId);
}

export function ClearDataDialog() {
  const ws = useShell(activeWorkspace);
  const [open, setOpen] = useState(false);
  const [selection, setSelection] = useState<ClearSelection>({ history: true, downloads: false, site: true });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const busyRef = useRef(busy);
  busyRef.current = busy;

  useEffect(() => {
    const onOpen = () => {
      setError("");
      setOpen(true);
    };
    window.addEventListener(PAGE_EVENTS.clearData, onOpen);
    return () => window.removeEventListener(PAGE_EVENTS.clearData, onOpen);
  }, []);

  const shown = open && ws !== null;
  useEffect(() => {
    if (!shown) return;
    shellStore.getState().incShellOverlay();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !busyRef.current) setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      shellStore.getState().decShellOverlay();
    };
  }, [shown]);

  if (!shown || !ws) return null;
  const close = () => !busy && setOpen(false);
  const run = async () => {
    setBusy(true);
    setError("");
    try {
      await clearWorkspaceData(ws.id, selection, shellStore.getState().downloads);
      setOpen(false);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const nothing = !selection.history && !selection.downloads && !selection.site;

  return createPortal(
    <div
      className="no-drag fixed inset-0 z-[85] flex items-center justify-center bg-black/55"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div role="dialog" aria-modal="true" aria-label="Delete browsing data" className="w-full max-w-[440px] rounded-2xl bg-bg-panel p-5 text-fg shadow-panel">
        <div className="flex items-center justify-between">
          <h2 className="text-[15px] font-semibold">Delete browsing data</h2>
          <IconButton tooltip="Close" disabled={busy} onClick={close}>
            <X size={14} />
          </IconButton>
        </div>
        <p className="mt-1 text-[12px] text-fg-dim">
          Time range: <span className="text-fg">All time</span> · Workspace: <span className="text-fg">{ws.name}</span>
        </p>
        <div className="mt-4 flex flex-col gap-1">
          {CLEAR_DATA_OPTIONS.map((o) => {
            const on = selection[o.id];
            return (
              <button
                key={o.id}
                type="button"
                role="checkbox"
                aria-checked={on}
                onClick={() => setSelection({ ...selection, [o.id]: !on })}
                className="flex items-start gap-3 rounded-lg px-2 py-2 text-left hover:bg-bg-raised"
              >
                <CheckMark on={on} className="mt-0.5" />
                <span>
                  <span className="block text-[12.5px]">{o.label}</span>
                  <span className="block text-[11px] text-fg-mute">{o.hint}</span>
                </span>
              </button>
            );
          })}
        </div>
        {error ? <p className="mt-2 text-[12px] text-danger">{error}</p> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button disabled={busy} onClick={close}>
            Cancel
          </Button>
          <Button variant="danger" disabled={busy || nothing} onClick={() => void run()}>
            {busy ? <Loader2 size={13} className="animate-spin" /> : null}
            Delete data
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
