import { useEffect } from "react";
import { createPortal } from "react-dom";
import { Folder } from "lucide-react";
import type { Bookmark } from "../../bridge/types";
import { api, errorText, quietly } from "../../shellApi";
import { shellStore } from "../../store/shellStore";
import { folderNames, menuPlacement, visibleBookmarks, withRecord } from "./bookmarks";

export function updateBookmark(id: string, partial: Partial<Bookmark>): void {
  api()
    .updateBookmark(id, partial)
    .then(
      (updated) => {
        const s = shellStore.getState();
        s.setBookmarks(withRecord(s.bookmarks, updated as Bookmark | null));
      },
      (e: unknown) => console.debug("updateBookmark was refused:", errorText(e)),
    );
}

export function removeBookmarkNow(id: string, onlyWhenRemoved: boolean): void {
  const drop = () => {
    const s = shellStore.getState();
    s.setBookmarks(s.bookmarks.filter((b) => b.id !== id));
  };
  api()
    .removeBookmark(id)
    .then(
      (removed) => {
        if (!onlyWhenRemoved || removed === true) drop();
      },
      (e: unknown) => {
        console.debug("removeBookmark was refused:", errorText(e));
        if (!onlyWhenRemoved) drop();
      },
    );
}

export interface MenuAt {
  x: number;
  y: number;
  bookmark: Bookmark;
}

function Item({ label, onRun, danger, icon }: { label: string; onRun: () => void; danger?: boolean; icon?: boolean }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onRun}
      className={`no-drag flex w-full items-center gap-2 rounded-md px-2.5 py-1.5 text-left text-[12px] hover:bg-bg-raised ${danger ? "text-danger" : ""}`}
    >
      {icon ? <Folder size={12} /> : null}
      {label}
    </button>
  );
}

const Line = () => <div role="separator" className="my-1 h-px bg-border/10" />;

/** The right-click menu of a bookmark row, drawn into the body over a catcher layer. */
export function BookmarkContextMenu({ at, workspaceId, onClose }: { at: MenuAt; workspaceId: string | null; onClose: () => void }) {
  const b = at.bookmark;
  const w = workspaceId ?? b.workspaceId;
  const folders = folderNames(visibleBookmarks(shellStore.getState().bookmarks, w));
  const place = menuPlacement(at.x, at.y, folders.length, { width: window.innerWidth, height: window.innerHeight });

  useEffect(() => {
    const s = shellStore.getState();
    s.incShellOverlay();
    let armed = false;
    const tick = setTimeout(() => (armed = true), 0);
    const down = (e: MouseEvent) => {
      if (armed && e.button !== 2) onClose();
    };
    const scroll = () => armed && onClose();
    window.addEventListener("mousedown", down);
    window.addEventListener("wheel", scroll, true);
    window.addEventListener("scroll", scroll, true);
    return () => {
      clearTimeout(tick);
      window.removeEventListener("mousedown", down);
      window.removeEventListener("wheel", scroll, true);
      window.removeEventListener("scroll", scroll, true);
      shellStore.getState().decShellOverlay();
    };
  }, [onClose]);

  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const openTab = (activate: boolean) => run(() => quietly(api().createTab({ workspaceId: w!, url: b.url, activate }), "createTab"));
  const rename = run(() => {
    const current = b.title || b.url;
    const answer = window.prompt("Bookmark name", current);
    const title = answer?.trim();
    if (title && title !== b.title) updateBookmark(b.id, { title });
  });

  return createPortal(
    <>
      <div
        className="fixed inset-0 z-[9000]"
        onMouseDown={(e) => e.button !== 2 && onClose()}
        onContextMenu={(e) => e.preventDefault()}
      />
      <div
        role="menu"
        data-bookmark-menu
        className="fixed z-[9001] w-[240px] rounded-xl border border-border/10 bg-bg-panel p-1 text-fg shadow-panel"
        style={{ left: place.left, top: place.top }}
        onMouseDown={(e) => e.stopPropagation()}
        onContextMenu={(e) => e.preventDefault()}
      >
        <Item label="Open" onRun={run(() => quietly(api().navGo(b.url), "navGo"))} />
        {w ? <Item label="Open in new tab" onRun={openTab(true)} /> : null}
        {w ? <Item label="Open in background tab" onRun={openTab(false)} /> : null}
        <Item
          label="Copy link"
          onRun={run(() => void navigator.clipboard.writeText(b.url).catch((e: unknown) => console.debug("copy failed:", errorText(e))))}
        />
        <Line />
        <Item label="Rename…" onRun={rename} />
        {b.readLater ? (
          <Item label="Remove from reading list" onRun={run(() => updateBookmark(b.id, { readLater: false, readAt: null }))} />
        ) : (
          <Item label="Add to reading list" onRun={run(() => updateBookmark(b.id, { readLater: true, readAt: null }))} />
        )}
        {folders.length > 0 ? (
          <>
            <Line />
            <div className="px-2.5 py-1 text-[10px] tracking-widest text-fg-mute uppercase">Move to folder</div>
            {b.folder ? <Item label="Remove from folder" onRun={run(() => updateBookmark(b.id, { folder: null }))} /> : null}
            {folders
              .filter((f) => f !== b.folder)
              .map((f) => (
                <Item key={f} icon label={f.toUpperCase()} onRun={run(() => updateBookmark(b.id, { folder: f }))} />
              ))}
          </>
        ) : null}
        <Line />
        <Item label="Delete" danger onRun={run(() => removeBookmarkNow(b.id, true))} />
      </div>
    </>,
    document.body,
  );
}
