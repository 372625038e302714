// Which bookmarks stand on the bar, in which items, and how many fit.
import type { Bookmark } from "../../bridge/types";

export type BarItem = { kind: "folder"; key: string; name: string; bookmarks: Bookmark[] } | { kind: "bookmark"; key: string; bookmark: Bookmark };

const OFF_BAR_FOLDERS = new Set(["Other bookmarks", "Mobile bookmarks"]);

export function isOnBar(b: Bookmark, workspaceId: string | null): boolean {
  if (b.workspaceId != null && b.workspaceId !== workspaceId) return false;
  if (b.readLater === true || b.folder === "Reading List") return false;
  if (b.showOnBar === true) return true;
  if (b.showOnBar == null) return !!b.folder && !OFF_BAR_FOLDERS.has(b.folder);
  return false;
}

const urlKey = (url: string) => String(url).replace(/\/+$/, "").toLowerCase();

export function barItems(bookmarks: readonly Bookmark[], workspaceId: string | null): BarItem[] {
  const onBar = bookmarks.filter((b) => isOnBar(b, workspaceId));
  const folders = new Map<string, Bookmark[]>();
  for (const b of onBar) if (b.folder) folders.set(b.folder, [...(folders.get(b.folder) ?? []), b]);
  const items: BarItem[] = [...folders].map(([name, list]) => ({ kind: "folder", key: `folder:${name}`, name, bookmarks: list }));
  const seen = new Set<string>();
  for (const b of onBar) {
    if (b.folder) continue;
    const k = urlKey(b.url);
    if (seen.has(k)) continue;
    seen.add(k);
    items.push({ kind: "bookmark", key: `bm:${b.id}`, bookmark: b });
  }
  return items;
}

export const OVERFLOW_RESERVE = 36;
export const MEASURED_ITEMS = 120;

/** How many items fit in `available` px, given each item's rendered width. */
export function fittingCount(widths: readonly number[], available: number): number {
  let used = 0;
  for (let i = 0; i < widths.length; i++) {
    const w = widths[i]! + 2;
    const reserve = i < widths.length - 1 ? OVERFLOW_RESERVE : 0;
    if (used + w + reserve > available) return i;
    used += w;
  }
  return widths.length;
}
