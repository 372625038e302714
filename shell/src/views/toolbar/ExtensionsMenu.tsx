import { useEffect, useRef, useState } from "react";
import { Blocks, Pin, Settings2, Store } from "lucide-react";
import { api, quietly } from "../../shellApi";
import { openInternalPage } from "../../internalPages";
import { PAGE_EVENTS } from "../../pageEvents";
import { IconButton } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { anchorUnder, PanelRow, Popover, type Anchor } from "./Popover";

/** The Web Store's home page, opened from the menu's footer. */
export const WEB_STORE_URL = "https://chromewebstore.google.com/";

interface Extension {
  id: string;
  name: string;
  iconUrl: string | null;
  enabled: boolean;
  pinned: boolean;
  builtin: boolean;
}

const rectOf = (el: Element) => {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
};

function ExtIcon({ ext, size }: { ext: Extension; size: number }) {
  const [failed, setFailed] = useState(false);
  return ext.iconUrl && !failed ? (
    <img src={ext.iconUrl} alt="" width={size} height={size} className="rounded-sm" onError={() => setFailed(true)} />
  ) : (
    <Blocks size={size} />
  );
}

/** The workspace's extensions, polled once a second; an unchanged answer causes no redraw. */
function useExtensionList(workspaceId: string | null): [Extension[], () => void] {
  const [list, setList] = useState<Extension[]>([]);
  const text = useRef("[]");
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!workspaceId) {
      text.current = "[]";
      setList([]);
      return;
    }
    let alive = true;
    // Polls can overlap: an answer older than the one shown is dropped.
    let asked = 0;
    let shownAsk = 0;
    const load = () => {
      const ask = ++asked;
      return api()
        .listExtensions(workspaceId)
        .then(
          (answer) => {
            if (!alive || ask < shownAsk || !Array.isArray(answer)) return;
            shownAsk = ask;
            const next = JSON.stringify(answer);
            if (next === text.current) return;
            text.current = next;
            setList(answer as Extension[]);
          },
          () => undefined,
        );
    };
    void load();
    const timer = setInterval(load, 1000);
    window.addEventListener(PAGE_EVENTS.extensionsChanged, load);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener(PAGE_EVENTS.extensionsChanged, load);
    };
  }, [workspaceId, round]);
  return [list, () => setRound((r) => r + 1)];
}

export function ExtensionsMenu() {
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const [list, refresh] = useExtensionList(workspaceId);
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const [hover, setHover] = useState(false);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
  }, []);

  const shown = list.filter((e) => e.builtin || e.enabled);
  const pinned = shown.filter((e) => e.pinned);
  const a = api();
  const ws = workspaceId ?? "";
  const hoverAfter = (on: boolean, ms: number) => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
    hoverTimer.current = setTimeout(() => setHover(on), ms);
  };
  const raised = hover && !anchor && pinned.length > 0;
  const close = () => setAnchor(null);
  const activate = (ext: Extension, el: Element | null) =>
    quietly(a.activateExtension(ws, ext.id, el ? rectOf(el) : null), "activateExtension");

  return (
    <div
      data-extensions-pill
      onMouseEnter={() => hoverAfter(true, 90)}
      onMouseLeave={() => hoverAfter(false, 280)}
      className={cn("no-drag flex shrink-0 items-center rounded-full transition", raised && "bg-bg-raised shadow-panel")}
    >
      <div
        className="flex overflow-hidden transition-all duration-200"
        style={{ width: raised ? pinned.length * 32 : 0, opacity: raised ? 1 : 0 }}
      >
        {pinned.map((ext) => (
          <IconButton key={ext.id} tooltip={ext.name} className="mx-0.5" tabIndex={raised ? 0 : -1} onClick={(e) => activate(ext, e.currentTarget)}>
            <ExtIcon ext={ext} size={15} />
          </IconButton>
        ))}
      </div>
      <IconButton
        ref={button}
        tooltip="Extensions"
        data-extensions-button
        aria-expanded={anchor !== null}
        onClick={(e) => {
          if (anchor) return close();
          if (hoverTimer.current) clearTimeout(hoverTimer.current);
          setHover(false);
          setAnchor(anchorUnder(e.currentTarget, 6));
        }}
      >
        <Blocks size={15} />
      </IconButton>
      {anchor ? (
        <Popover onClose={close} label="Extensions" glass style={{ ...anchor, width: 320 }} className="p-2">
          <div className="px-1 pb-1.5 text-[12.5px] font-semibold">Extensions</div>
          {shown.length === 0 ? (
            <div className="px-2 py-4 text-[12px] text-fg-mute">No extensions yet. Add some from the Chrome Web Store.</div>
          ) : (
            <div className="max-h-[360px] overflow-y-auto">
              {shown.map((ext) => (
                <div key={ext.id} className="flex items-center gap-1 rounded-md hover:bg-bg-raised">
                  <button
                    type="button"
                    className="flex h-8 min-w-0 flex-1 items-center gap-2.5 px-2 text-left text-[12.5px]"
                    onClick={() => {
                      close();
                      activate(ext, button.current);
                    }}
                  >
                    <ExtIcon ext={ext} size={16} />
                    <span className="truncate">{ext.name}</span>
                  </button>
                  <IconButton
                    size="sm"
                    tooltip={ext.pinned ? "Unpin from toolbar" : "Pin to toolbar"}
                    className={ext.pinned ? "text-accent" : undefined}
                    onClick={() => {
                      a.pinExtension(ws, ext.id, !ext.pinned).then(refresh, () => undefined);
                    }}
                  >
                    <Pin size={12} fill={ext.pinned ? "currentColor" : "none"} />
                  </IconButton>
                </div>
              ))}
            </div>
          )}
          <div className="my-1 h-px bg-border/10" role="separator" />
          <PanelRow
            icon={<Settings2 size={14} />}
            label="Manage extensions"
            onClick={() => {
              close();
              quietly(openInternalPage("extensions"), "opening extensions");
            }}
          />
          <PanelRow
            icon={<Store size={14} />}
            label="Chrome Web Store"
            onClick={() => {
              close();
              if (workspaceId) quietly(a.createTab({ workspaceId, url: WEB_STORE_URL, activate: true }), "createTab");
            }}
          />
        </Popover>
      ) : null}
    </div>
  );
}
