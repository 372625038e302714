// Pure rules of the tab views: display order, drop placement, menu placement.
import type { Tab, TabGroup, Workspace } from "../../bridge/types";

/** Pinned tabs first, then the others, each in stored order. */
export function railTabs(ws: Pick<Workspace, "tabs">): { pinned: Tab[]; unpinned: Tab[] } {
  return { pinned: ws.tabs.filter((t) => t.pinned), unpinned: ws.tabs.filter((t) => !t.pinned) };
}

/** The rail drops after a row when the dragged tab stands before it. */
export function railDropsAfter(tabs: readonly Pick<Tab, "id">[], draggedId: string | null, rowId: string): boolean {
  if (!draggedId) return false;
  const from = tabs.findIndex((t) => t.id === draggedId);
  const to = tabs.findIndex((t) => t.id === rowId);
  return from >= 0 && from < to;
}

export const PINNED_GRID_MAX_COLUMNS = 6;

export function pinnedGridColumns(count: number): number {
  return Math.min(count, PINNED_GRID_MAX_COLUMNS);
}

/** Where a menu of the expected height goes so that it stays inside the window. */
export function tabMenuPlacement(
  x: number,
  y: number,
  extended: boolean,
  win: { width: number; height: number },
): { left: number; top: number } {
  const height = extended ? 420 : 280;
  const left = Math.min(Math.max(x, 8), win.width - 228);
  const top = y + height > win.height - 8 ? Math.max(8, y - height) : y;
  return { left, top };
}

export type CloseWhich = "others" | "right" | "left";

export function tabsToClose(tabs: readonly Pick<Tab, "id">[], tabId: string, which: CloseWhich): string[] {
  const i = tabs.findIndex((t) => t.id === tabId);
  if (i < 0) return [];
  const ids = tabs.map((t) => t.id);
  if (which === "right") return ids.slice(i + 1);
  if (which === "left") return ids.slice(0, i);
  return ids.filter((id) => id !== tabId);
}

export type StripItem = { kind: "tab"; tab: Tab } | { kind: "group"; group: TabGroup; count: number };

/** Ungrouped pinned tabs, then each group's chip and (open) unpinned tabs, then the loose tabs. */
export function stripItems(ws: Pick<Workspace, "tabs" | "groups">): StripItem[] {
  const items: StripItem[] = ws.tabs.filter((t) => t.pinned && !t.groupId).map((tab) => ({ kind: "tab", tab }));
  for (const group of ws.groups) {
    const members = ws.tabs.filter((t) => t.groupId === group.id);
    items.push({ kind: "group", group, count: members.length });
    if (!group.collapsed) for (const tab of members) if (!tab.pinned) items.push({ kind: "tab", tab });
  }
  for (const tab of ws.tabs) if (!tab.pinned && !tab.groupId) items.push({ kind: "tab", tab });
  return items;
}

/** A group colour as a background at the given opacity. */
export function tint(color: string, alpha: number): string {
  const m = /^#([0-9a-f]{6})$/i.exec(color);
  if (!m) return "transparent";
  const n = Number.parseInt(m[1]!, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

export function isWebUrl(url: string | null | undefined): boolean {
  return typeof url === "string" && /^https?:/.test(url);
}
