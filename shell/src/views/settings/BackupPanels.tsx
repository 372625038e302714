import { useEffect, useState } from "react";
import { Download, LoaderCircle, Upload } from "lucide-react";
import { Button } from "../../controls/controls";
import { api, errorText } from "../../shellApi";
import { exportTexts, restoreTexts, type BackupAnswer, type PanelTexts } from "./backup";

const RESTORE_QUESTION =
  "Restore from backup? Workspaces, bookmarks, history, and settings from the file will be merged into your current profile.";

const EMPTY: PanelTexts = { success: "", error: "" };

/** Export to and merge from a JSON backup file, both through the native file dialogs. */
export function BackupPanel() {
  const [busy, setBusy] = useState<"export" | "restore" | null>(null);
  const [texts, setTexts] = useState<PanelTexts>(EMPTY);

  const run = async (which: "export" | "restore") => {
    if (which === "restore" && !window.confirm(RESTORE_QUESTION)) return;
    setBusy(which);
    setTexts(EMPTY);
    try {
      const answer = (await (which === "export" ? api().exportBackup() : api().restoreBackup())) as BackupAnswer | null;
      setTexts(which === "export" ? exportTexts(answer) : restoreTexts(answer));
    } catch (e) {
      // The native side refuses a failed write or read rather than answering with its text.
      setTexts({ success: "", error: errorText(e) });
    } finally {
      setBusy(null);
    }
  };

  const spinner = <LoaderCircle size={13} className="animate-spin" />;
  return (
    <div data-backup-panel className="py-3">
      <div className="text-[12.5px]">Local file backup</div>
      <div className="mt-2 flex gap-2">
        <Button size="sm" variant="subtle" disabled={busy !== null} onClick={() => void run("export")}>
          {busy === "export" ? spinner : <Download size={13} />}
          Export backup
        </Button>
        <Button size="sm" variant="subtle" disabled={busy !== null} onClick={() => void run("restore")}>
          {busy === "restore" ? spinner : <Upload size={13} />}
          Restore from file
        </Button>
      </div>
      <div className="mt-2 text-[10.5px] text-fg-mute">
        Zero-setup fallback — save or load a JSON backup of workspaces, tabs, bookmarks, history, and settings.
      </div>
      {texts.success ? <div className="mt-2 text-[11.5px] text-success">{texts.success}</div> : null}
      {texts.error ? <div className="mt-2 text-[11.5px] text-danger">{texts.error}</div> : null}
    </div>
  );
}

interface SyncStatus {
  state?: unknown;
  message?: unknown;
}

/** The place of a sync status row; sync is not part of this version, so it stays empty while unavailable. */
export function SyncPanel() {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  useEffect(() => {
    let alive = true;
    api()
      .getSyncStatus()
      .then(
        (s) => alive && setStatus((s ?? null) as SyncStatus | null),
        (e: unknown) => console.debug("getSyncStatus was refused:", errorText(e)),
      );
    const stop = api().onSyncStatus((s) => setStatus((s ?? null) as SyncStatus | null));
    return () => {
      alive = false;
      stop();
    };
  }, []);
  if (!status || status.state === "unavailable") return null;
  return (
    <div data-sync-panel className="py-3 text-[12px] text-fg-dim">
      Sync: {String(status.state)}
      {typeof status.message === "string" && status.message ? ` — ${status.message}` : ""}
    </div>
  );
}
