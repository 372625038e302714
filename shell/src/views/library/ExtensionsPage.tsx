import { useEffect, useRef, useState } from "react";
import { Blocks, ExternalLink, Folder, Pin, RefreshCw, RotateCw, ShoppingBag } from "lucide-react";
import { Button, IconButton, ToggleSwitch } from "../../controls/controls";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { cn } from "../../controls/cn";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { api, errorText, quietly } from "../../shellApi";
import { activeWorkspace, useShell } from "../../store/shellStore";
import type { ExtensionEntry } from "../../bridge/methodTypes";

export type { ExtensionEntry };

const POLL_MS = 1000;
const STORE_CATEGORY_URL = "https://chromewebstore.google.com/category/extensions";
const BUILTIN_TEXT = "Comes with Tarnix and blocks ads and trackers in all your workspaces.";

function ExtensionIcon({ url }: { url?: string | null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [url]);
  if (!url || failed) {
    return (
      <span data-icon-placeholder className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-bg-raised text-fg-mute">
        <Blocks size={22} />
      </span>
    );
  }
  return <img src={url} alt="" width={48} height={48} className="h-12 w-12 shrink-0 rounded-xl" onError={() => setFailed(true)} />;
}

/** The list of the native side, polled while the page is shown; null until one answer came. */
function useExtensionList(workspaceId: string | undefined) {
  const [list, setList] = useState<ExtensionEntry[]>([]);
  const [listError, setListError] = useState("");
  const text = useRef("[]");
  const fetchList = useRef<() => void>(() => {});
  useEffect(() => {
    if (!workspaceId) return;
    let alive = true;
    let answered = false;
    const fetchNow = () => {
      api()
        .listExtensions(workspaceId)
        .then(
          (answer) => {
            if (!alive) return;
            answered = true;
            setListError("");
            const next = Array.isArray(answer) ? (answer as ExtensionEntry[]) : [];
            const json = JSON.stringify(next);
            if (json !== text.current) {
              text.current = json;
              setList(next);
            }
          },
          // Once a list is shown, a failed poll keeps it: only a page that never got one says why.
          (e: unknown) => {
            if (alive && !answered) setListError(errorText(e));
            else console.debug("listExtensions was refused:", errorText(e));
          },
        );
    };
    fetchList.current = fetchNow;
    fetchNow();
    const timer = setInterval(fetchNow, POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [workspaceId]);
  return { list, listError, refetch: () => fetchList.current() };
}

/** The built-in ad blocker and the user's extensions. */
export function ExtensionsPage() {
  const ws = useShell(activeWorkspace);
  const dev = useShell((s) => s.state.settings.extensionsDevMode === true);
  const adBlocker = useShell((s) => s.state.settings.adBlockerEnabled !== false);
  const { list, listError, refetch } = useExtensionList(ws?.id);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [removing, setRemoving] = useState<ExtensionEntry | null>(null);
  if (!ws) return null;

  const guarded = async (run: () => Promise<unknown>) => {
    setError("");
    setBusy(true);
    try {
      await run();
      refetch();
      dispatchPageEvent(PAGE_EVENTS.extensionsChanged);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-extensions-page className="flex flex-col gap-4">
      <div className="flex items-center justify-between">
        <button
          type="button"
          onClick={() => quietly(api().createTab({ workspaceId: ws.id, url: STORE_CATEGORY_URL, activate: true }), "createTab")}
          className="no-drag flex items-center gap-1.5 text-[12.5px] text-accent hover:underline"
        >
          <ShoppingBag size={14} /> Get more extensions from the Chrome Web Store <ExternalLink size={12} />
        </button>
        <label className="flex items-center gap-2 text-[12px]">
          Developer mode
          <ToggleSwitch label="Developer mode" on={dev} onChange={(on) => quietly(api().updateSettings({ extensionsDevMode: on }), "updateSettings")} />
        </label>
      </div>
      {dev ? (
        <div className="flex gap-2">
          <Button size="sm" disabled={busy} onClick={() => void guarded(() => api().loadUnpackedExtension(ws.id))}>
            <Folder size={13} /> Load unpacked
          </Button>
          <Button size="sm" disabled={busy} title="Get the newest versions of your extensions now" onClick={() => void guarded(() => api().updateExtensions(ws.id))}>
            <RefreshCw size={13} /> Update
          </Button>
        </div>
      ) : null}
      {error ? (
        <div role="alert" className="text-[12px] text-danger">
          Couldn't load the extension: {error}
        </div>
      ) : null}
      {listError ? (
        <div data-list-error className="text-[12px] text-fg-mute">
          The extensions could not be listed: {listError}
        </div>
      ) : null}
      <div className="grid grid-cols-1 gap-3 xl:grid-cols-2">
        {list.map((x) => (
          <div key={x.id} data-extension={x.id} className="flex min-h-[104px] flex-col gap-2 rounded-xl border border-border/10 bg-bg-panel/60 p-3">
            <div className="flex gap-3">
              <ExtensionIcon url={x.iconUrl} />
              <div className="min-w-0 flex-1">
                <div className="flex items-baseline gap-2 text-[13px] font-medium">
                  <span className="truncate">{x.name}</span>
                  {dev && x.version ? <span className="text-[11px] text-fg-mute">{x.version}</span> : null}
                </div>
                <div className="line-clamp-2 min-h-[1em] text-[11.5px] text-fg-dim">{x.builtin ? BUILTIN_TEXT : x.description || " "}</div>
                {dev && !x.builtin ? (
                  <div className="truncate text-[10.5px] text-fg-mute" title={x.path}>
                    {x.extensionId ? <div>ID: {x.extensionId}</div> : null}
                    {x.unpacked ? <div>Loaded from: {x.path}</div> : null}
                  </div>
                ) : null}
              </div>
            </div>
            <div className="mt-auto flex items-center gap-2">
              {x.builtin ? (
                <Button size="sm" title="Open uBlock Origin settings" onClick={() => void guarded(() => api().activateExtension(ws.id, x.id))}>
                  Details
                </Button>
              ) : (
                <Button size="sm" onClick={() => setRemoving(x)}>
                  Remove
                </Button>
              )}
              <div className="flex-1" />
              {dev && x.unpacked ? (
                <IconButton tooltip="Reload" size="sm" onClick={() => void guarded(() => api().reloadExtension(ws.id, x.id))}>
                  <RotateCw size={13} />
                </IconButton>
              ) : null}
              {x.builtin || x.enabled ? (
                <IconButton
                  tooltip={x.pinned ? "Unpin from toolbar" : "Pin to toolbar"}
                  size="sm"
                  className={cn(x.pinned && "text-accent")}
                  onClick={() => void guarded(() => api().pinExtension(ws.id, x.id, !x.pinned))}
                >
                  <Pin size={13} fill={x.pinned ? "currentColor" : "none"} />
                </IconButton>
              ) : null}
              <ToggleSwitch
                label={x.name}
                on={x.builtin ? adBlocker : x.enabled === true}
                onChange={(on) =>
                  void guarded(() =>
                    x.builtin ? api().updateSettings({ adBlockerEnabled: on }) : api().setExtensionEnabled(ws.id, x.id, on),
                  )
                }
              />
            </div>
          </div>
        ))}
      </div>
      {removing ? (
        <ConfirmDialog
          title={`Remove "${removing.name}"?`}
          message={
            removing.unpacked
              ? "This removes it from all your workspaces. The extension folder stays on your computer."
              : "This removes it from all your workspaces."
          }
          confirmLabel="Remove"
          onCancel={() => setRemoving(null)}
          onConfirm={() => {
            const x = removing;
            setRemoving(null);
            void guarded(() => api().unloadExtension(ws.id, x.id));
          }}
        />
      ) : null}
    </div>
  );
}
