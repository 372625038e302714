// The address input's rules: suggestions, completion and the paste label.
import type { Bookmark, HistoryEntry } from "../../bridge/types";

export type SuggestionKind = "typed" | "bookmark" | "history";

export interface Suggestion {
  id: string;
  title: string;
  url: string;
  kind: SuggestionKind;
}

export const SUGGESTION_LIMIT = 8;

const LOCALHOST = /^localhost(:\d+)?$/i;

function typedTitle(q: string): string {
  const hostLike = !/\s/.test(q) && (q.includes(".") || LOCALHOST.test(q));
  return hostLike ? `Go to ${q}` : `Search for "${q}"`;
}

export function suggestionsFor(
  text: string,
  bookmarks: readonly Pick<Bookmark, "id" | "title" | "url">[],
  history: readonly Pick<HistoryEntry, "id" | "title" | "url">[],
): Suggestion[] {
  const q = text.trim();
  if (!q) return [];
  const lower = q.toLowerCase();
  const all: Suggestion[] = [{ id: "typed-query", title: typedTitle(q), url: q, kind: "typed" }];
  const matches = (e: { title: string; url: string }) => `${e.title ?? ""} ${e.url ?? ""}`.toLowerCase().includes(lower);
  for (const b of bookmarks) if (matches(b)) all.push({ id: `bm:${b.id}`, title: b.title ?? "", url: b.url, kind: "bookmark" });
  for (const h of history) if (matches(h)) all.push({ id: `h:${h.id}`, title: h.title ?? "", url: h.url, kind: "history" });
  const seen = new Set<string>();
  const out: Suggestion[] = [];
  for (const s of all) {
    const key = String(s.url).toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(s);
    if (out.length === SUGGESTION_LIMIT) break;
  }
  return out;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

/** Ctrl+Enter: a bare name becomes www.name.com; anything address-like stays. */
export function completeAddress(text: string): string {
  const t = text.trim();
  if (!t || /\s/.test(t) || SCHEME.test(t) || /^(about|chrome|file):/i.test(t)) return t;
  const core = t.replace(/^www\./i, "").replace(/\/+$/, "");
  return `www.${core}.com`;
}

const HOST_LABEL = "[a-z0-9_-]+";
const ADDRESS = new RegExp(`^(localhost|${HOST_LABEL}(\\.${HOST_LABEL})+)(:\\d+)?(\\/\\S*)?$`, "i");

export function looksLikeAddress(text: string): boolean {
  return SCHEME.test(text) || ADDRESS.test(text);
}

export const PASTE_EXCERPT = 24;

export function pasteAndGoLabel(clip: string): string {
  if (!clip || looksLikeAddress(clip)) return "Paste and go";
  const chars = Array.from(clip);
  const excerpt = chars.length > PASTE_EXCERPT ? `${chars.slice(0, PASTE_EXCERPT).join("")}…` : clip;
  return `Paste and search for “${excerpt}”`;
}

/** Arrow keys move the highlight around the list; −1 means none. */
export function nextHighlight(index: number, count: number, down: boolean): number {
  if (count === 0) return -1;
  if (down) return (index + 1) % count;
  return index <= 0 ? count - 1 : index - 1;
}
