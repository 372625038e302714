import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { BookmarkIcon, BookOpen, Check, ChevronRight, Circle, Folder, FolderInput, FolderOpen, FolderPlus, Trash2, X } from "lucide-react";
import type { Bookmark } from "../../bridge/types";
import { Button, EmptyState, IconButton, Input, SectionHeader } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { OriginFavicon } from "../../controls/pictures";
import { PillTabs } from "../../controls/PillTabs";
import { PAGE_EVENTS } from "../../pageEvents";
import { api, quietly } from "../../shellApi";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { BookmarkContextMenu, removeBookmarkNow, updateBookmark, type MenuAt } from "./BookmarkMenu";
import { filterBookmarks, folderNames, hostLabel, isReadingListItem, readingCounts, readingOrder, visibleBookmarks } from "./bookmarks";

function openBookmark(workspaceId: string | null, url: string): void {
  if (workspaceId) quietly(api().createTab({ workspaceId, url }), "createTab");
}

/** Expanded folders close together, like menus. */
function useExpandedFolders() {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    const close = () => setExpanded((s) => (s.size === 0 ? s : new Set()));
    const key = (e: KeyboardEvent) => e.key === "Escape" && close();
    const down = (e: PointerEvent) => {
      if (!(e.target instanceof Element && e.target.closest("[data-menu-item]"))) close();
    };
    window.addEventListener("keydown", key);
    window.addEventListener(PAGE_EVENTS.closeMenus, close);
    window.addEventListener("pointerdown", down, true);
    return () => {
      window.removeEventListener("keydown", key);
      window.removeEventListener(PAGE_EVENTS.closeMenus, close);
      window.removeEventListener("pointerdown", down, true);
    };
  }, []);
  const toggle = (name: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (!next.delete(name)) next.add(name);
      return next;
    });
  const add = (name: string) => setExpanded((s) => new Set(s).add(name));
  return { expanded, toggle, add };
}

interface RowProps {
  b: Bookmark;
  workspaceId: string | null;
  folders: readonly string[];
  moving: boolean;
  setMoving: (id: string | null) => void;
  onMenu: (e: MouseEvent, b: Bookmark) => void;
}

function BookmarkRow({ b, workspaceId, folders, moving, setMoving, onMenu }: RowProps) {
  return (
    <div data-bookmark={b.id}>
      <div
        title={b.url}
        onClick={() => openBookmark(workspaceId, b.url)}
        onContextMenu={(e) => onMenu(e, b)}
        className="group flex cursor-default items-center gap-2.5 rounded-lg px-3 py-2 hover:bg-bg-raised"
      >
        <OriginFavicon url={b.url} size={16} />
        <div className="min-w-0 flex-1">
          <div className="truncate text-[12.5px]">{b.title || b.url}</div>
          <div className="truncate text-[10.5px] text-fg-mute">{b.url}</div>
        </div>
        <div className="flex gap-0.5 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
          {folders.length > 0 ? (
            <IconButton
              tooltip="Move to folder"
              size="sm"
              onClick={(e) => {
                e.stopPropagation();
                setMoving(moving ? null : b.id);
              }}
            >
              <FolderInput size={13} />
            </IconButton>
          ) : null}
          <IconButton
            tooltip="Remove"
            size="sm"
            onClick={(e) => {
              e.stopPropagation();
              removeBookmarkNow(b.id, false);
            }}
          >
            <Trash2 size={13} />
          </IconButton>
        </div>
      </div>
      {moving ? (
        <div className="flex flex-wrap gap-1.5 px-3 pb-2 pl-10">
          {b.folder ? (
            <Button size="sm" onClick={() => (updateBookmark(b.id, { folder: null }), setMoving(null))}>
              Remove from folder
            </Button>
          ) : null}
          {folders
            .filter((f) => f !== b.folder)
            .map((f) => (
              <Button key={f} size="sm" onClick={() => (updateBookmark(b.id, { folder: f }), setMoving(null))}>
                <Folder size={12} /> {f}
              </Button>
            ))}
        </div>
      ) : null}
    </div>
  );
}

function ReadingListRow({ b, workspaceId, onMenu }: { b: Bookmark; workspaceId: string | null; onMenu: RowProps["onMenu"] }) {
  const read = b.readAt != null;
  return (
    <div
      data-bookmark={b.id}
      title={b.url}
      onClick={() => openBookmark(workspaceId, b.url)}
      onContextMenu={(e) => onMenu(e, b)}
      className={cn("group flex cursor-default items-center gap-2.5 rounded-lg px-3 py-2 hover:bg-bg-raised", read && "opacity-55")}
    >
      <IconButton
        tooltip={read ? "Mark unread" : "Mark read"}
        size="sm"
        className={read ? "text-accent" : undefined}
        onClick={(e) => {
          e.stopPropagation();
          updateBookmark(b.id, { readAt: read ? null : Date.now() });
        }}
      >
        {read ? <Check size={13} /> : <Circle size={13} />}
      </IconButton>
      <OriginFavicon url={b.url} size={16} />
      <div className="min-w-0 flex-1">
        <div className={cn("truncate text-[12.5px]", read && "line-through")}>{b.title || b.url}</div>
        <div className="truncate text-[10.5px] text-fg-mute">
          {hostLabel(b.url)}
          {read ? <span className="ml-1.5">· read {new Date(b.readAt!).toLocaleDateString()}</span> : null}
        </div>
      </div>
      <IconButton
        tooltip="Remove from reading list"
        size="sm"
        className="opacity-0 group-hover:opacity-100"
        onClick={(e) => {
          e.stopPropagation();
          updateBookmark(b.id, { readLater: false, readAt: null });
        }}
      >
        <X size={13} />
      </IconButton>
    </div>
  );
}

/** The active workspace's and the shared bookmarks, and the reading list. */
export function BookmarksPage() {
  const all = useShell((s) => s.bookmarks);
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const [tab, setTab] = useState<"bookmarks" | "reading">("bookmarks");
  const [search, setSearch] = useState("");
  const [newFolder, setNewFolder] = useState<string | null>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const { expanded, toggle, add } = useExpandedFolders();
  const closeMenu = useCallback(() => setMenu(null), []);

  const visible = visibleBookmarks(all, workspaceId);
  const { total, unread } = readingCounts(visible);
  const moveTargets = folderNames(visible);
  const list = filterBookmarks(
    visible.filter((b) => isReadingListItem(b) === (tab === "reading")),
    search,
  );
  const onMenu = (e: MouseEvent, b: Bookmark) => {
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, bookmark: b });
  };
  const addFolder = () => {
    const name = (newFolder ?? "").trim();
    if (!name) return;
    add(name);
    setNewFolder(null);
  };
  const row = (b: Bookmark) => (
    <BookmarkRow
      key={b.id}
      b={b}
      workspaceId={workspaceId}
      folders={moveTargets}
      moving={moving === b.id}
      setMoving={setMoving}
      onMenu={onMenu}
    />
  );

  const folders = folderNames(list);
  return (
    <div data-bookmarks-page className="flex flex-col gap-3">
      <SectionHeader title="Bookmarks" />
      <PillTabs
        value={tab}
        onChange={setTab}
        tabs={[
          { id: "bookmarks", label: " Bookmarks", icon: BookmarkIcon },
          {
            id: "reading",
            label: " Reading list",
            icon: BookOpen,
            extra:
              total > 0 ? (
                <span data-reading-badge className={cn("ml-1 text-[10.5px]", unread > 0 ? "text-accent" : "text-fg-mute")}>
                  {unread > 0 ? unread : total}
                </span>
              ) : null,
          },
        ]}
      />
      <div className="flex items-center gap-2">
        <Input
          aria-label={tab === "reading" ? "Search reading list" : "Search bookmarks"}
          placeholder={tab === "reading" ? "Search reading list" : "Search bookmarks"}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {tab === "bookmarks" ? (
          <IconButton tooltip="New folder" onClick={() => setNewFolder(newFolder === null ? "" : null)}>
            <FolderPlus size={14} />
          </IconButton>
        ) : null}
      </div>
      {tab === "bookmarks" && newFolder !== null ? (
        <div className="flex items-center gap-2">
          <Input
            autoFocus
            aria-label="Folder name"
            placeholder="Folder name"
            value={newFolder}
            onChange={(e) => setNewFolder(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") addFolder();
              else if (e.key === "Escape") setNewFolder(null);
            }}
          />
          <Button size="sm" variant="primary" onClick={addFolder}>
            Add
          </Button>
        </div>
      ) : null}
      {list.length === 0 ? (
        <div className="py-16">
          {tab === "reading" ? (
            <EmptyState
              icon={<BookOpen size={28} />}
              title="Reading list is empty"
              hint="Open reader mode on any article and tap 'Read later' to save it here."
            />
          ) : (
            <EmptyState icon={<BookmarkIcon size={28} />} title="No bookmarks yet" hint="Click the star in the address bar to save the current page." />
          )}
        </div>
      ) : tab === "reading" ? (
        <div className="flex flex-col">
          {readingOrder(list).map((b) => (
            <ReadingListRow key={b.id} b={b} workspaceId={workspaceId} onMenu={onMenu} />
          ))}
        </div>
      ) : (
        <div className="flex flex-col">
          {folders.map((f) => {
            const open = expanded.has(f);
            const items = list.filter((b) => b.folder === f);
            return (
              <div key={f} data-menu-item data-folder={f}>
                <button
                  type="button"
                  aria-expanded={open}
                  onClick={() => toggle(f)}
                  className="no-drag flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left hover:bg-bg-raised"
                >
                  <ChevronRight size={13} className={cn("text-fg-mute transition", open && "rotate-90")} />
                  {open ? <FolderOpen size={14} className="text-fg-dim" /> : <Folder size={14} className="text-fg-dim" />}
                  <span className="flex-1 text-[11px] font-semibold tracking-wider uppercase">{f}</span>
                  <span className="text-[10.5px] text-fg-mute">{items.length}</span>
                </button>
                {open ? <div className="pl-5">{items.map(row)}</div> : null}
              </div>
            );
          })}
          {list.filter((b) => !b.folder).map(row)}
        </div>
      )}
      {menu ? <BookmarkContextMenu at={menu} workspaceId={workspaceId} onClose={closeMenu} /> : null}
    </div>
  );
}
