// Which bookmarks the page lists, and how.
import type { Bookmark } from "../../bridge/types";

export function isReadingListItem(b: Bookmark): boolean {
  return b.readLater === true || b.folder === "Reading List";
}

/** The active workspace's bookmarks and those shared by all workspaces. */
export function visibleBookmarks(all: readonly Bookmark[], workspaceId: string | null): Bookmark[] {
  return all.filter((b) => b.workspaceId === null || (workspaceId !== null && b.workspaceId === workspaceId));
}

export function filterBookmarks(list: readonly Bookmark[], query: string): Bookmark[] {
  const q = query.toLowerCase();
  return list.filter((b) => `${b.title} ${b.url} ${b.folder ?? ""}`.toLowerCase().includes(q));
}

/** The distinct non-empty folder names, in order of first appearance. */
export function folderNames(list: readonly Bookmark[]): string[] {
  const out: string[] = [];
  for (const b of list) if (b.folder && !out.includes(b.folder)) out.push(b.folder);
  return out;
}

/** Unread first, then newest first. */
export function readingOrder(list: readonly Bookmark[]): Bookmark[] {
  return list.slice().sort((a, b) => Number(a.readAt != null) - Number(b.readAt != null) || b.createdAt - a.createdAt);
}

export function readingCounts(visible: readonly Bookmark[]): { total: number; unread: number } {
  const reading = visible.filter(isReadingListItem);
  return { total: reading.length, unread: reading.filter((b) => b.readAt == null).length };
}

export function hostLabel(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "") || url;
  } catch {
    return url;
  }
}

/** Where the bookmark menu opens: below the pointer, or above it when it would pass the window's bottom. */
export function menuPlacement(
  x: number,
  y: number,
  folders: number,
  win: { width: number; height: number },
): { left: number; top: number; height: number } {
  const height = 320 + Math.min(folders, 6) * 28;
  const top = y + height > win.height - 8 ? Math.max(8, y - height) : y;
  return { left: Math.min(x, win.width - 220), top, height };
}

/** The store list with `updated` in place of the record with its id; unchanged for null. */
export function withRecord(list: readonly Bookmark[], updated: Bookmark | null | undefined): Bookmark[] {
  if (!updated || typeof updated !== "object") return list.slice();
  return list.map((b) => (b.id === updated.id ? updated : b));
}
