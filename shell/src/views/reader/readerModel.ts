// The reader's themes, fonts and the small rules of its toolbar.
import DOMPurify from "dompurify";
import type { Bookmark } from "../../bridge/types";

export const READER_THEMES = [
  { id: "light", label: "Light", page: "#fafaf7", text: "#1f2024", link: "#2563eb", rule: "#e5e5dc", edge: "#e2e2dd" },
  { id: "sepia", label: "Sepia", page: "#f5ecd9", text: "#3a2e1d", link: "#a25b1f", rule: "#dccfae", edge: "#dccfae" },
  { id: "dark", label: "Dark", page: "#1e1f22", text: "#e1e2e8", link: "#7aa2ff", rule: "#2c2d31", edge: "#2c2d31" },
] as const;

export const READER_FONTS = [
  { id: "serif", label: "Serif", stack: 'Georgia, "Times New Roman", serif' },
  { id: "sans", label: "Sans", stack: 'Inter, "Segoe UI", "Helvetica Neue", Arial, sans-serif' },
  { id: "mono", label: "Mono", stack: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace" },
] as const;

export type ReaderThemeId = (typeof READER_THEMES)[number]["id"];
export type ReaderFontId = (typeof READER_FONTS)[number]["id"];

export interface ReaderChoices {
  theme: ReaderThemeId;
  font: ReaderFontId;
  fontScale: number;
}

export interface ReaderArticle {
  title: string;
  url: string;
  siteName?: string;
  byline?: string;
  publishedTime?: string;
  content: string;
  length: number;
}

export const MIN_SCALE = 0.7;
export const MAX_SCALE = 1.8;

export function stepScale(scale: number, step: 0.1 | -0.1): number {
  const next = Math.round((scale + step) * 100) / 100;
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, next));
}

export function readingTime(length: number): string {
  return `~${Math.max(1, Math.round(length / 5 / 230))} min read`;
}

/** The stored choices, each one falling back to the page defaults when unknown. */
export function choicesFrom(setting: unknown): ReaderChoices {
  const s = (setting && typeof setting === "object" ? setting : {}) as Record<string, unknown>;
  const theme = READER_THEMES.find((t) => t.id === s.theme)?.id ?? "sepia";
  const font = READER_FONTS.find((f) => f.id === s.font)?.id ?? "serif";
  const scale = typeof s.fontScale === "number" && Number.isFinite(s.fontScale) ? s.fontScale : 1;
  return { theme, font, fontScale: Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale)) };
}

export function readingListEntry(bookmarks: Bookmark[], url: string, workspaceId: string): Bookmark | undefined {
  return bookmarks.find((b) => b.url === url && (b.workspaceId === workspaceId || b.workspaceId == null));
}

// What an article's markup may carry. Classes, ids and data attributes are left
// out: the shell's own utility classes (`fixed inset-0 z-[100]`) and markers
// would let a page cover the window or punch holes in it.
const ARTICLE_ATTRIBUTES = [
  "href", "src", "alt", "title", "width", "height", "colspan", "rowspan", "scope", "headers",
  "datetime", "cite", "start", "reversed", "lang", "dir", "abbr",
];
const LINK_SCHEMES = new Set(["http:", "https:", "mailto:"]);

// `base` is the article's own address: relative links and pictures resolve
// against it, not against the shell page.
function resolveAgainst(root: Element, base: string): void {
  let baseUrl: URL;
  try {
    baseUrl = new URL(base);
  } catch {
    return;
  }
  for (const el of root.querySelectorAll("[href], [src]")) {
    for (const name of ["href", "src"]) {
      const value = el.getAttribute(name);
      if (value === null) continue;
      let resolved: URL | null = null;
      try {
        resolved = new URL(value, baseUrl);
      } catch {
        resolved = null;
      }
      if (resolved && LINK_SCHEMES.has(resolved.protocol)) el.setAttribute(name, resolved.href);
      else el.removeAttribute(name);
    }
  }
}

// The article comes from a web page: only markup that cannot act is kept
// (no scripts, handlers, frames, forms, styles or attributes of its own).
export function sanitizeArticle(html: string, base: string): string {
  const body = DOMPurify.sanitize(html, {
    FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed"],
    ALLOWED_ATTR: ARTICLE_ATTRIBUTES,
    // The shell finds its own parts by data attributes ([data-native-hole], …).
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    RETURN_DOM: true,
  });
  if (!body) return "";
  resolveAgainst(body, base);
  return body.innerHTML;
}
