// The page's first data: the `getInitial` answer and the native events the
// store follows. The request can leave as soon as the main script runs, before
// the first render and paint, so that the native side answers while the page
// draws; whatever arrives before the root is mounted is kept in arrival order
// and handed to it then, as if it had arrived at that moment.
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
  /** Delivers what has arrived so far, then each arrival at once; the returned function ends the feed. */
  attach(handlers: StartHandlers): () => void;
}

type Arrival = (h: StartHandlers) => void;

/** Calls `getInitial` and subscribes to the store's events in the same turn. */
export function openStartFeed(a: ShellApi): StartFeed {
  let target: StartHandlers | null = null;
  let ended = false;
  const held: Arrival[] = [];
  const arrive = (f: Arrival) => {
    if (ended) return;
    if (target) f(target);
    else held.push(f);
  };
  a.getInitial().then(
    (init) => arrive((h) => h.answer(init)),
    (e: unknown) => arrive((h) => h.refused(e)),
  );
  const stops = [
    a.onState((s) => arrive((h) => h.state(s))),
    a.onTabEvent((e) => arrive((h) => h.tabEvent(e))),
    a.onDownloadEvent((item) => arrive((h) => h.download(item))),
    a.onBookmarksUpdate((list) => arrive((h) => h.bookmarks(list))),
    a.onHistoryUpdate((list) => arrive((h) => h.history(list))),
  ];
  return {
    attach(handlers) {
      target = handlers;
      for (const f of held.splice(0)) f(handlers);
      return () => {
        ended = true;
        target = null;
        for (const stop of stops) stop();
      };
    },
  };
}

let early: StartFeed | null = null;

/** Opens the feed ahead of the root; the root's first mount takes it. */
export function openStartFeedEarly(a: ShellApi): void {
  early = openStartFeed(a);
}

/** The early feed, once; every later mount opens its own. */
export function takeStartFeed(a: ShellApi): StartFeed {
  const feed = early ?? openStartFeed(a);
  early = null;
  return feed;
}
