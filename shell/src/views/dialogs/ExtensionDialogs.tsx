import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Blocks } from "lucide-react";
import { api, errorText } from "../../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { setGlassOverlay } from "../../layout/glass";
import { Button } from "../../controls/controls";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { activeWorkspace, shellStore } from "../../store/shellStore";

export interface InstallRequest {
  id: string;
  name: string;
  version: string;
  iconUrl: string | null;
  warnings: string[];
  update: boolean;
}

interface RemoveRequest {
  id: string;
  name: string;
  iconUrl: string | null;
}

/** A new request replaces any queued one for the same extension and goes last. */
export const queueInstall = (queue: readonly InstallRequest[], r: InstallRequest) => [...queue.filter((q) => q.id !== r.id), r];

function isInstall(v: unknown): v is InstallRequest {
  return typeof v === "object" && v !== null && typeof (v as InstallRequest).id === "string";
}

export function ExtensionInstallDialog() {
  const [queue, setQueue] = useState<InstallRequest[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const primary = useRef<HTMLButtonElement>(null);
  const shown = queue[0] ?? null;

  useEffect(
    () =>
      api().onExtensionInstall((p) => {
        if (!isInstall(p)) return;
        setQueue((q) => queueInstall(q, { ...p, warnings: Array.isArray(p.warnings) ? p.warnings : [] }));
      }),
    [],
  );

  const shownId = shown?.id ?? null;
  useEffect(() => {
    if (!shownId) return;
    void setGlassOverlay(true);
    setError("");
    primary.current?.focus();
    return () => void setGlassOverlay(false);
  }, [shownId]);

  if (!shown) return null;
  const decide = async (add: boolean) => {
    if (busy) return;
    setBusy(true);
    setError("");
    const drop = () => setQueue((q) => q.filter((r) => r !== shown));
    try {
      await api().confirmExtensionInstall(shown.id, add);
      dispatchPageEvent(PAGE_EVENTS.extensionsChanged);
      drop();
    } catch (e) {
      // A refused decline has nothing left to decline: the request goes, so the dialog never traps the window.
      if (add) setError(errorText(e));
      else {
        console.debug("confirmExtensionInstall (decline) was refused:", errorText(e));
        drop();
      }
    } finally {
      setBusy(false);
    }
  };

  return createPortal(
    <div className="no-drag fixed inset-0 z-[85] flex justify-center bg-black/20 pt-24 backdrop-blur-[1px]">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={`Add ${shown.name}?`}
        className="h-fit w-full max-w-[400px] rounded-2xl bg-bg-panel p-5 text-fg shadow-panel"
        onKeyDown={(e) => {
          if (e.key === "Escape" && !busy) {
            e.stopPropagation();
            void decide(false);
          }
        }}
      >
        <div className="flex items-center gap-3">
          {shown.iconUrl ? <img src={shown.iconUrl} alt="" width={32} height={32} /> : <Blocks size={32} className="text-fg-dim" />}
          <h2 className="text-[14px] font-semibold">{shown.update ? `Update "${shown.name}"?` : `Add "${shown.name}"?`}</h2>
        </div>
        {shown.warnings.length ? (
          <div className="mt-3 text-[12.5px] text-fg-dim">
            It can:
            <ul className="mt-1 list-disc pl-5">
              {shown.warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          </div>
        ) : null}
        {error ? <p className="mt-3 text-[12px] text-danger">Couldn't add it: {error}</p> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button disabled={busy} onClick={() => void decide(false)}>
            Cancel
          </Button>
          <Button ref={primary} variant="primary" disabled={busy} onClick={() => void decide(true)}>
            {shown.update ? "Update" : "Add extension"}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

export function ExtensionRemoveDialog() {
  const [shown, setShown] = useState<RemoveRequest | null>(null);
  useEffect(
    () =>
      api().onExtensionRemove((p) => {
        const r = p as RemoveRequest;
        if (r && typeof r.id === "string") setShown({ id: r.id, name: String(r.name ?? ""), iconUrl: r.iconUrl ?? null });
      }),
    [],
  );
  if (!shown) return null;
  return (
    <ConfirmDialog
      title={`Remove "${shown.name}"?`}
      message="This removes it from all your workspaces."
      confirmLabel="Remove"
      danger
      onCancel={() => setShown(null)}
      onConfirm={() => {
        const id = shown.id;
        setShown(null);
        const ws = activeWorkspace(shellStore.getState())?.id ?? "";
        api()
          .unloadExtension(ws, id)
          .then(
            () => dispatchPageEvent(PAGE_EVENTS.extensionsChanged),
            (e: unknown) => console.debug("unloadExtension was refused:", errorText(e)),
          );
      }}
    />
  );
}
