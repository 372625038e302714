// The app menu's rows and the placement of its submenu.
import type { Bookmark, HistoryEntry } from "../../bridge/types";

export type MenuRow =
  | { kind: "divider" }
  | { kind: "heading"; text: string }
  | { kind: "item"; label: string; hint?: string; checked?: boolean; disabled?: boolean; run: () => void };

export const rowHeight = (r: { kind: string }) => (r.kind === "divider" ? 13 : r.kind === "heading" ? 24 : 32);

/** The submenu's top: beside its row, moved up to end 8 px above the bottom, never above 8 px. */
export function submenuTop(rowTop: number, rows: readonly { kind: string }[], windowHeight: number): number {
  const height = 12 + rows.reduce((sum, r) => sum + rowHeight(r), 0);
  return Math.max(8, Math.min(rowTop - 6, windowHeight - height - 8));
}

export const isWebUrl = (url: string | null | undefined) => /^https?:/i.test(url ?? "");

export function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

/** Up to 8 web pages of the workspace's history (all without one), each address once. */
export function recentlyVisited(history: readonly HistoryEntry[], workspaceId: string | null): HistoryEntry[] {
  const seen = new Set<string>();
  const out: HistoryEntry[] = [];
  for (const h of history) {
    if (workspaceId && h.workspaceId !== workspaceId) continue;
    if (!isWebUrl(h.url) || seen.has(h.url)) continue;
    seen.add(h.url);
    out.push(h);
    if (out.length === 8) break;
  }
  return out;
}

export function menuBookmarks(bookmarks: readonly Bookmark[], workspaceId: string | null): Bookmark[] {
  return bookmarks.filter((b) => !b.readLater && (b.workspaceId === null || b.workspaceId === workspaceId)).slice(0, 10);
}
