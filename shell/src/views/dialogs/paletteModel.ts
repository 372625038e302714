// The command palette's rows: the direct entry, commands, workspaces, tabs, bookmarks and history.
import type { AppState, Bookmark, HistoryEntry } from "../../bridge/types";
import { keyHint } from "../../shortcuts";

export type PaletteEntry =
  | { kind: "action"; id: "new-tab" | "new-workspace" | "settings"; title: string; hint?: string }
  | { kind: "workspace"; id: string; title: string; color: string }
  | { kind: "tab"; id: string; workspaceId: string; title: string; url: string; archived: boolean };

export type PaletteRow =
  | { kind: "direct"; url?: string; query?: string }
  | { kind: "main"; entry: PaletteEntry }
  | { kind: "bookmark"; item: Bookmark }
  | { kind: "history"; item: HistoryEntry };

const COMMANDS: PaletteEntry[] = [
  { kind: "action", id: "new-tab", title: "New tab", hint: keyHint("newTab") },
  { kind: "action", id: "new-workspace", title: "New workspace" },
  { kind: "action", id: "settings", title: "Open settings", hint: keyHint("settings") },
];

export function mainEntries(state: AppState): PaletteEntry[] {
  const out: PaletteEntry[] = [...COMMANDS];
  for (const w of state.workspaces) out.push({ kind: "workspace", id: w.id, title: `Switch to ${w.name}`, color: w.color });
  for (const w of state.workspaces) {
    for (const t of w.tabs) out.push({ kind: "tab", id: t.id, workspaceId: w.id, title: t.title || t.url, url: t.url, archived: false });
    for (const t of w.archivedTabs ?? []) out.push({ kind: "tab", id: t.id, workspaceId: w.id, title: t.title || t.url, url: t.url, archived: true });
  }
  return out;
}

export function directEntry(text: string): { url: string } | { query: string } | null {
  const t = text.trim();
  if (!t) return null;
  if (/^https?:\/\//i.test(t) || (t.includes(".") && !/\s/.test(t))) return { url: /^http/i.test(t) ? t : `https://${t}` };
  return { query: t };
}

export function paletteRows(
  text: string,
  state: AppState,
  bookmarks: readonly Bookmark[],
  history: readonly HistoryEntry[],
): { direct: PaletteRow[]; main: PaletteRow[]; bookmarks: PaletteRow[]; history: PaletteRow[] } {
  const q = text.trim().toLowerCase();
  const active = state.activeWorkspaceId;
  const d = directEntry(text);
  const main = mainEntries(state)
    .filter((e) => e.title.toLowerCase().includes(q) || ("url" in e && e.url.toLowerCase().includes(q)))
    .slice(0, 12)
    .map((entry): PaletteRow => ({ kind: "main", entry }));
  const found = <T extends { title: string; url: string }>(list: readonly T[], keep: (x: T) => boolean) =>
    q ? list.filter((x) => keep(x) && `${x.title} ${x.url}`.toLowerCase().includes(q)).slice(0, 4) : [];
  return {
    direct: d ? [{ kind: "direct", ...d }] : [],
    main,
    bookmarks: found(bookmarks, (b) => b.workspaceId === null || b.workspaceId === active).map((item) => ({ kind: "bookmark", item })),
    history: found(history, (h) => h.workspaceId === active).map((item) => ({ kind: "history", item })),
  };
}
