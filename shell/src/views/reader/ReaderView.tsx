import { BookMarked, BookOpen, FileText, Minus, Plus, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { errorText } from "../../bridge/transport";
import type { Bookmark } from "../../bridge/types";
import { cn } from "../../controls/cn";
import { activeWorkspace, setting, shellStore, useShell } from "../../store/shellStore";
import {
  READER_FONTS,
  READER_THEMES,
  choicesFrom,
  readingListEntry,
  readingTime,
  sanitizeArticle,
  stepScale,
  type ReaderArticle,
  type ReaderChoices,
} from "./readerModel";

const quietly = (p: Promise<unknown>, what: string) =>
  p.catch((e: unknown) => console.error(`[reader] ${what} failed:`, errorText(e)));

export function ReaderView() {
  const open = useShell((s) => s.readerOpen);
  const loading = useShell((s) => s.readerLoading);
  const error = useShell((s) => s.readerError) as string | null;
  const article = useShell((s) => s.readerArticle) as ReaderArticle | null;
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const bookmarks = useShell((s) => s.bookmarks);
  // The choices start from the stored ones the first time the view opens.
  const [choices, setChoices] = useState<ReaderChoices | null>(null);

  useEffect(() => {
    if (open && !choices) setChoices(choicesFrom(setting(shellStore.getState(), "reader")));
  }, [open, choices]);
  useEffect(() => {
    if (open && choices) void quietly(window.api.updateSettings({ reader: choices }), "updateSettings");
  }, [open, choices]);
  useEffect(() => {
    if (!open) return;
    // Escape closes the reader and nothing else: taken in the capture phase,
    // before the shell's own Escape (sidebar, find bar) sees it.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      shellStore.getState().closeReader();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  if (!open || !choices) return null;
  const theme = READER_THEMES.find((t) => t.id === choices.theme)!;
  const font = READER_FONTS.find((f) => f.id === choices.font)!;
  const entry = article && workspaceId ? readingListEntry(bookmarks, article.url, workspaceId) : undefined;
  const saved = entry?.readLater === true;
  const set = (patch: Partial<ReaderChoices>) => setChoices({ ...choices, ...patch });

  const toggleReadLater = async () => {
    if (!article || !workspaceId) return;
    try {
      if (entry) {
        const changed = (await window.api.updateBookmark(
          entry.id,
          saved ? { readLater: false, readAt: null } : { readLater: true },
        )) as Bookmark | null;
        if (changed) {
          const s = shellStore.getState();
          s.setBookmarks(s.bookmarks.map((b) => (b.id === changed.id ? changed : b)));
        }
      } else {
        const added = await window.api.addBookmark({
          workspaceId,
          title: article.title || article.url,
          url: article.url,
          folder: "Reading List",
          readLater: true,
        });
        const s = shellStore.getState();
        s.setBookmarks([...s.bookmarks, added]);
      }
    } catch (e) {
      console.error("[reader] reading list change failed:", errorText(e));
    }
  };

  return (
    <div
      data-reader
      className="absolute inset-0 z-20 overflow-y-auto"
      style={{ background: theme.page, color: theme.text }}
    >
      <div
        className="sticky top-0 z-10 flex h-11 items-center gap-3 border-b px-4 backdrop-blur"
        style={{ borderColor: theme.rule, background: `${theme.page}d9` }}
      >
        <BookOpen size={15} />
        <span className="text-[12.5px] font-medium">Reader</span>
        <div className="flex items-center gap-1.5">
          {READER_THEMES.map((t) => (
            <button
              key={t.id}
              type="button"
              title={t.label}
              aria-label={t.label}
              aria-pressed={t.id === choices.theme}
              onClick={() => set({ theme: t.id })}
              className={cn(
                "h-5 w-5 rounded-full border transition outline-none focus-visible:ring-2 focus-visible:ring-accent",
                t.id === choices.theme && "scale-110 ring-2 ring-accent",
              )}
              style={{ background: t.page, borderColor: t.edge }}
            />
          ))}
        </div>
        <div className="flex items-center gap-1">
          {READER_FONTS.map((f) => (
            <button
              key={f.id}
              type="button"
              title={`${f.label} font`}
              aria-label={`${f.label} font`}
              aria-pressed={f.id === choices.font}
              onClick={() => set({ font: f.id })}
              className={cn(
                "h-7 rounded px-2 text-[13px] outline-none focus-visible:ring-2 focus-visible:ring-accent",
                f.id === choices.font && "bg-black/10",
              )}
              style={{ fontFamily: f.stack }}
            >
              Aa
            </button>
          ))}
        </div>
        <div className="flex items-center gap-1 text-[12px]">
          <ToolButton label="Smaller" onClick={() => set({ fontScale: stepScale(choices.fontScale, -0.1) })}>
            <Minus size={13} />
          </ToolButton>
          <span className="w-10 text-center tabular-nums">{Math.round(choices.fontScale * 100)}%</span>
          <ToolButton label="Larger" onClick={() => set({ fontScale: stepScale(choices.fontScale, 0.1) })}>
            <Plus size={13} />
          </ToolButton>
        </div>
        <div className="flex-1" />
        <button
          type="button"
          title={saved ? "Remove from reading list" : "Save to reading list"}
          disabled={!article}
          onClick={() => void toggleReadLater()}
          className={cn(
            "flex h-7 items-center gap-1.5 rounded-full border px-3 text-[12px] outline-none focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-40",
            saved && "border-transparent bg-accent text-accent-fg",
          )}
          style={saved ? undefined : { borderColor: theme.rule }}
        >
          <BookMarked size={13} />
          <span className="max-[640px]:hidden">{saved ? "Saved" : "Read later"}</span>
        </button>
        <ToolButton label="Close reader (Esc)" onClick={() => shellStore.getState().closeReader()}>
          <X size={14} />
        </ToolButton>
      </div>
      <div
        className="mx-auto max-w-[720px] px-6 py-10"
        style={{ fontFamily: font.stack, fontSize: `${choices.fontScale}rem` }}
      >
        {loading ? (
          <div className="flex animate-pulse items-center gap-2 opacity-70">
            <FileText size={16} /> Parsing article…
          </div>
        ) : error ? (
          <div>
            <div className="text-[1.1em] font-semibold">Couldn't generate a reader view</div>
            <div className="mt-1 opacity-70">{error}</div>
          </div>
        ) : article ? (
          <ArticleLayout article={article} rule={theme.rule} link={theme.link} />
        ) : null}
      </div>
    </div>
  );
}

function ToolButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="inline-flex h-7 w-7 items-center justify-center rounded-full outline-none hover:bg-black/10 focus-visible:ring-2 focus-visible:ring-accent"
    >
      {children}
    </button>
  );
}

function ArticleLayout({ article, rule, link }: { article: ReaderArticle; rule: string; link: string }) {
  const published = article.publishedTime ? new Date(article.publishedTime) : null;
  const openOriginal = (e: MouseEvent) => {
    e.preventDefault();
    void quietly(window.api.openExternal(article.url), "openExternal");
  };
  return (
    <article>
      <header className="mb-8">
        {article.siteName ? <div className="text-[0.75em] tracking-wider uppercase opacity-70">{article.siteName}</div> : null}
        <h1 className="mt-1 text-[2em] leading-tight font-bold">{article.title}</h1>
        {article.byline ? <div className="mt-2 opacity-80">{article.byline}</div> : null}
        {published && !Number.isNaN(published.getTime()) ? (
          <div className="mt-1 text-[0.85em] opacity-60">{published.toLocaleDateString(undefined, { dateStyle: "medium" })}</div>
        ) : null}
      </header>
      <ReaderBody html={article.content} base={article.url} rule={rule} link={link} />
      <footer className="mt-10 border-t pt-4 text-[0.85em] opacity-80" style={{ borderColor: rule }}>
        <a href={article.url} rel="noreferrer" onClick={openOriginal} style={{ color: link }}>
          View original →
        </a>
        {" · "}
        <span>{readingTime(article.length)}</span>
      </footer>
    </article>
  );
}

export function ReaderBody({ html, base, rule, link }: { html: string; base: string; rule: string; link: string }) {
  const clean = useMemo(() => sanitizeArticle(html, base), [html, base]);
  const body = useRef<HTMLDivElement>(null);
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  // Links open in a new tab of the workspace, never in place; their addresses
  // were made absolute against the article's when it was cleaned.
  const onClick = (e: MouseEvent) => {
    const link = (e.target as Element).closest?.("a");
    if (!link || !body.current?.contains(link)) return;
    e.preventDefault();
    const url = link.getAttribute("href");
    if (!url || !workspaceId) return;
    void quietly(window.api.createTab({ workspaceId, url, activate: true }), "createTab");
  };
  return (
    <div
      ref={body}
      data-reader-body
      onClick={onClick}
      className="reader-body leading-relaxed"
      style={{ "--reader-rule": rule, "--reader-link": link } as CSSProperties}
      dangerouslySetInnerHTML={{ __html: clean }}
    />
  );
}
