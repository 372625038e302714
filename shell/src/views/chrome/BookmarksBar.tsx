import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, ChevronsRight, Folder } from "lucide-react";
import type { Bookmark } from "../../bridge/types";
import { api, quietly } from "../../shellApi";
import { setGlassOverlay } from "../../layout/glass";
import { OriginFavicon } from "../../controls/pictures";
import { cn } from "../../controls/cn";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { barItems, fittingCount, MEASURED_ITEMS, type BarItem } from "./bookmarkBarModel";
import { keyHint } from "../../shortcuts";

const go = (url: string) => quietly(api().navGo(url), "navGo");

function ItemFace({ item, plain, open }: { item: BarItem; plain: boolean; open?: boolean }) {
  if (item.kind === "folder") {
    return (
      <>
        <Folder size={14} className="shrink-0 text-accent" />
        <span className="truncate text-[11.5px] font-medium uppercase">{item.name}</span>
        <ChevronDown size={11} className={cn("shrink-0 transition", open && "rotate-180")} />
      </>
    );
  }
  const b = item.bookmark;
  return (
    <>
      <OriginFavicon url={b.url} size={14} plain={plain} />
      <span className="truncate text-[12px]">{b.title || b.url}</span>
    </>
  );
}

const itemClass =
  "no-drag flex h-6 max-w-[160px] shrink-0 items-center gap-1.5 rounded-md px-2 text-fg-dim outline-none hover:bg-bg-raised hover:text-fg focus-visible:ring-2 focus-visible:ring-accent";

interface Popup {
  key: string;
  rect: DOMRect;
}

export function BookmarksBar() {
  const bookmarks = useShell((s) => s.bookmarks);
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const items = barItems(bookmarks, workspaceId);
  const keys = items.map((i) => i.key).join("\n");
  const bar = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(items.length);
  const [popup, setPopup] = useState<Popup | null>(null);

  const fit = useCallback(() => {
    const el = bar.current;
    if (!el) return;
    const widths: number[] = [];
    for (let i = 0; i < Math.min(items.length, MEASURED_ITEMS); i++) {
      const copy = el.querySelector<HTMLElement>(`[data-measure="${i}"]`);
      if (!copy) break;
      widths.push(copy.getBoundingClientRect().width);
    }
    const style = getComputedStyle(el);
    const inner = el.clientWidth - Number.parseFloat(style.paddingLeft) - Number.parseFloat(style.paddingRight);
    setShown(fittingCount(widths, inner - 8));
  }, [keys, items.length]);

  useLayoutEffect(fit, [fit]);
  useEffect(() => {
    const el = bar.current;
    const observer = typeof ResizeObserver !== "undefined" && el ? new ResizeObserver(fit) : null;
    if (el) observer?.observe(el);
    window.addEventListener("resize", fit);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", fit);
    };
  }, [fit]);

  const toggle = (key: string, e: React.MouseEvent<HTMLElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    setPopup((p) => (p?.key === key ? null : { key, rect }));
  };
  const close = useCallback(() => setPopup(null), []);
  const visible = items.slice(0, shown);
  const hidden = items.slice(shown);

  return (
    <div ref={bar} data-bookmarks-bar aria-label="Bookmarks bar" role="toolbar" className="relative flex h-8 items-center gap-0.5 overflow-hidden px-2">
      {items.length === 0 ? (
        <span className="truncate text-[11.5px] text-fg-mute">
          No bookmarks in this workspace yet. Open a website and press {keyHint("bookmarkTab")} to add it here.
        </span>
      ) : null}
      {visible.map((item) =>
        item.kind === "folder" ? (
          <button key={item.key} type="button" aria-expanded={popup?.key === item.key} className={itemClass} onClick={(e) => toggle(item.key, e)}>
            <ItemFace item={item} plain={false} open={popup?.key === item.key} />
          </button>
        ) : (
          <button key={item.key} type="button" title={item.bookmark.url} className={itemClass} onClick={() => go(item.bookmark.url)}>
            <ItemFace item={item} plain={false} />
          </button>
        ),
      )}
      {hidden.length > 0 ? (
        <button
          type="button"
          title="More bookmarks"
          aria-label="More bookmarks"
          aria-expanded={popup?.key === "overflow"}
          onClick={(e) => toggle("overflow", e)}
          className={cn(itemClass, "ml-auto w-8 justify-center px-0")}
        >
          <ChevronsRight size={14} />
        </button>
      ) : null}
      <div aria-hidden="true" className="pointer-events-none absolute h-0 w-0 overflow-hidden">
        {items.slice(0, MEASURED_ITEMS).map((item, i) => (
          <span key={item.key} data-measure={i} className={cn(itemClass, "absolute w-max")}>
            <ItemFace item={item} plain />
          </span>
        ))}
      </div>
      {popup ? <BookmarkMenu popup={popup} items={popup.key === "overflow" ? hidden : items.filter((i) => i.key === popup.key)} onClose={close} /> : null}
    </div>
  );
}

function MenuRow({ b, onClose, indented }: { b: Bookmark; onClose: () => void; indented?: boolean }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        go(b.url);
        onClose();
      }}
      className={cn(
        "flex w-full items-center gap-2 rounded-md py-1.5 pr-2 text-left outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent",
        indented ? "pl-6" : "pl-2",
      )}
    >
      <OriginFavicon url={b.url} size={14} />
      <span className="flex min-w-0 flex-col leading-tight">
        <span className="truncate text-[12.5px] text-fg">{b.title || b.url}</span>
        <span className="truncate text-[11px] text-fg-mute">{b.url}</span>
      </span>
    </button>
  );
}

function BookmarkMenu({ popup, items, onClose }: { popup: Popup; items: BarItem[]; onClose: () => void }) {
  useEffect(() => {
    void setGlassOverlay(true);
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      void setGlassOverlay(false);
    };
  }, [onClose]);
  const overflow = popup.key === "overflow";
  const style = overflow
    ? { right: Math.max(8, window.innerWidth - popup.rect.right), top: popup.rect.bottom + 4 }
    : { left: popup.rect.left, top: popup.rect.bottom + 4 };
  return createPortal(
    <>
      <div className="fixed inset-0 z-[8000]" onClick={onClose} />
      <div
        role="menu"
        data-native-hole
        aria-label={overflow ? "More bookmarks" : "Bookmark folder"}
        className={cn(
          "glass fixed z-[8001] overflow-y-auto rounded-xl p-1 shadow-panel",
          overflow ? "max-h-[460px] max-w-[340px] min-w-[240px]" : "max-h-[400px] max-w-[320px] min-w-[220px]",
        )}
        style={style}
      >
        {items.map((item) =>
          item.kind === "folder" ? (
            overflow ? (
              <div key={item.key}>
                <div className="flex items-center gap-1.5 px-2 pt-1.5 pb-0.5 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">
                  <Folder size={12} className="text-accent" /> {item.name}
                </div>
                {item.bookmarks.map((b) => (
                  <MenuRow key={b.id} b={b} onClose={onClose} indented />
                ))}
              </div>
            ) : (
              item.bookmarks.map((b) => <MenuRow key={b.id} b={b} onClose={onClose} />)
            )
          ) : (
            <MenuRow key={item.key} b={item.bookmark} onClose={onClose} />
          ),
        )}
      </div>
    </>,
    document.body,
  );
}
