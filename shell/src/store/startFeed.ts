// The page's first data: the `getInitial` answer and the native events the
// store follows. The request can leave as soon as the main script runs, before
// the first render, so that the native side answers while the page draws; what
// arrives goes to the store at once (the first render then draws it when it is
// there in time), and only what needs the drawn root waits for its mount.
import type { AppState, Bookmark, DownloadItem, HistoryEntry, TabEvent } from "../bridge/types";
import type { ShellApi } from "../bridge/api";

export interface StartHandlers {
  answer(init: unknown): void;
  refused(e: unknown): void;
  state(snapshot: AppState): void;
  tabEvent(e: TabEvent): void;
  download(item: DownloadItem): void;
  bookmarks(list: Bookmark[]): void;
  history(list: HistoryEntry[]): void;
}

export interface StartFeed {
  /** Runs `f` once the root has mounted (at once when it has), never after the feed ended. */
  whenMounted(f: () => void): void;
  /** The root has mounted; the returned function ends the feed (a late answer is then ignored). */
  mount(): () => void;
}

/** Calls `getInitial` and subscribes to the store's events in the same turn. */
export function openStartFeed(a: ShellApi, handlersOf: (feed: StartFeed) => StartHandlers): StartFeed {
  let mounted = false;
  let ended = false;
  const waiting: (() => void)[] = [];
  const feed: StartFeed = {
    whenMounted(f) {
      if (ended) return;
      if (mounted) f();
      else waiting.push(f);
    },
    mount() {
      mounted = true;
      for (const f of waiting.splice(0)) f();
      return () => {
        ended = true;
        for (const stop of stops) stop();
      };
    },
  };
  const h = handlersOf(feed);
  const live =
    <T,>(f: (v: T) => void) =>
    (v: T) => {
      if (!ended) f(v);
    };
  a.getInitial().then(live(h.answer), live(h.refused));
  const stops = [
    a.onState(live(h.state)),
    a.onTabEvent(live(h.tabEvent)),
    a.onDownloadEvent(live(h.download)),
    a.onBookmarksUpdate(live(h.bookmarks)),
    a.onHistoryUpdate(live(h.history)),
  ];
  return feed;
}

let early: StartFeed | null = null;

/** Opens the feed ahead of the root; the root's first mount takes it. */
export function openStartFeedEarly(open: () => StartFeed): void {
  early = open();
}

/** The early feed, once; every later mount opens its own. */
export function takeStartFeed(open: () => StartFeed): StartFeed {
  const feed = early ?? open();
  early = null;
  return feed;
}
