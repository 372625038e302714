import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Bookmark } from "../src/bridge/types";
import { shellStore } from "../src/store/shellStore";
import { ReaderView } from "../src/views/reader/ReaderView";
import { readingTime, stepScale } from "../src/views/reader/readerModel";
import { attachShellKeys } from "../src/shortcuts";
import { PAGE_EVENTS } from "../src/pageEvents";
import { appState, fakeNative, loadStore, workspace } from "./fakeNative";

const ARTICLE = {
  title: "Hostile",
  url: "https://news.test/a",
  siteName: "News",
  content:
    '<p>Hello <a href="https://news.test/next">next</a></p>' +
    '<script>window.__ran = 1</script><img src="x" onerror="window.__ran = 2">' +
    '<a href="javascript:window.__ran=3">bad</a><iframe src="https://evil.test/"></iframe>' +
    '<p style="position:fixed">styled</p><svg><script>window.__ran=4</script></svg>',
  length: 2000,
};

const bookmark = (fields: Partial<Bookmark>): Bookmark => ({
  id: "bm_1", workspaceId: "ws_1", title: "t", url: ARTICLE.url, folder: null, showOnBar: false,
  createdAt: 1, readLater: true, readAt: 5, ...fields,
});

let native: ReturnType<typeof fakeNative>;

beforeEach(() => {
  native = fakeNative({
    updateSettings: () => null,
    createTab: () => "tab_new",
    openExternal: () => null,
    updateBookmark: ([id, patch]) => ({ ...bookmark({ id: id as string }), ...(patch as object) }),
    addBookmark: ([b]) => ({ ...bookmark({ id: "bm_new" }), ...(b as object) }),
  });
  loadStore(appState([workspace()], { reader: { theme: "dark", font: "mono", fontScale: 1.2 } }));
  delete (window as { __ran?: number }).__ran;
});

const openReader = async (article: unknown = ARTICLE, error: string | null = null) => {
  render(<ReaderView />);
  await act(async () =>
    shellStore.getState().setReader({ readerOpen: true, readerLoading: false, readerArticle: article, readerError: error }),
  );
};
const lastSettings = () => native.callsOf("updateSettings").at(-1)!.args[0];

describe("reader view", () => {
  it("renders a hostile article without anything that could act", async () => {
    await openReader();
    const body = document.querySelector("[data-reader-body]")!;
    expect(body.textContent).toContain("Hello");
    expect(body.querySelector("script, iframe, [onerror], [style]")).toBeNull();
    expect(body.querySelector('a[href^="javascript"]')).toBeNull();
    expect((window as { __ran?: number }).__ran).toBeUndefined();
    expect(screen.getByText("~2 min read")).toBeTruthy();

    // Links open in a new tab of the workspace; the original outside the browser.
    await act(async () => fireEvent.click(screen.getByText("next")));
    expect(native.callsOf("createTab")[0]!.args[0]).toEqual({ workspaceId: "ws_1", url: "https://news.test/next", activate: true });
    await act(async () => fireEvent.click(screen.getByText("View original →")));
    expect(native.callsOf("openExternal")[0]!.args).toEqual([ARTICLE.url]);
  });

  it("starts from the stored choices, writes them on opening and on each change, and bounds the size", async () => {
    await openReader(null, "This page does not have an extractable article.");
    expect(screen.getByText("Couldn't generate a reader view")).toBeTruthy();
    expect(lastSettings()).toEqual({ reader: { theme: "dark", font: "mono", fontScale: 1.2 } });
    expect(screen.getByTitle("Save to reading list")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByLabelText("Sepia"));
    fireEvent.click(screen.getByLabelText("Serif font"));
    for (let i = 0; i < 9; i++) fireEvent.click(screen.getByLabelText("Larger"));
    expect(screen.getByText("180%")).toBeTruthy();
    await act(async () => {});
    expect(lastSettings()).toEqual({ reader: { theme: "sepia", font: "serif", fontScale: 1.8 } });
    expect(stepScale(0.7, -0.1)).toBe(0.7);
    expect(stepScale(1, 0.1)).toBe(1.1);
    expect(readingTime(100)).toBe("~1 min read");

    fireEvent.keyDown(window, { key: "Escape" });
    expect(shellStore.getState().readerOpen).toBe(false);
  });

  it.each([
    ["another workspace's entry counts as not saved and a new one is added", [bookmark({ workspaceId: "ws_2" })], "add"],
    ["an entry for every workspace counts as saved and is taken off in one update", [bookmark({ workspaceId: null })], "off"],
    ["an entry not marked is put on the list", [bookmark({ readLater: false, readAt: null })], "on"],
  ])("reading list: %s", async (_name, bookmarks, expected) => {
    shellStore.getState().setBookmarks(bookmarks);
    await openReader();
    const button = screen.getByTitle(expected === "off" ? "Remove from reading list" : "Save to reading list");
    await act(async () => fireEvent.click(button));
    if (expected === "add") {
      expect(native.callsOf("addBookmark")[0]!.args[0]).toEqual({
        workspaceId: "ws_1", title: "Hostile", url: ARTICLE.url, folder: "Reading List", readLater: true,
      });
      expect(shellStore.getState().bookmarks).toHaveLength(2);
      expect(screen.getByTitle("Remove from reading list")).toBeTruthy();
    } else {
      expect(native.callsOf("updateBookmark")[0]!.args).toEqual(
        expected === "off" ? ["bm_1", { readLater: false, readAt: null }] : ["bm_1", { readLater: true }],
      );
      expect(screen.getByTitle(expected === "off" ? "Save to reading list" : "Remove from reading list")).toBeTruthy();
    }
  });

  it("keeps no class, id or other attribute a page could use to draw over the shell", async () => {
    await openReader({
      ...ARTICLE,
      content:
        '<div class="fixed inset-0 z-[100] bg-black" id="root" data-menu-item aria-hidden="true" tabindex="0">' +
        '<a href="https://evil.test/login" target="_top">Your session expired</a></div>' +
        '<table><tr><td colspan="2" class="x">cell</td></tr></table><img src="https://news.test/p.png" alt="photo" width="40">',
    });
    const body = document.querySelector("[data-reader-body]")!;
    expect(body.textContent).toContain("Your session expired");
    const kept = [...body.querySelectorAll("*")].flatMap((el) => [...el.attributes].map((a) => `${el.localName}.${a.name}`));
    expect(kept.sort()).toEqual(["a.href", "img.alt", "img.src", "img.width", "td.colspan"]);
  });

  it("resolves the article's links and pictures against its own address", async () => {
    await openReader({
      ...ARTICLE,
      content: '<a href="/b">root</a> <a href="c?x=1">sibling</a> <a href="#fn1">note</a> <img src="p.png" alt="p">',
    });
    for (const text of ["root", "sibling", "note"]) await act(async () => fireEvent.click(screen.getByText(text)));
    expect(native.callsOf("createTab").map((c) => (c.args[0] as { url: string }).url)).toEqual([
      "https://news.test/b",
      "https://news.test/c?x=1",
      "https://news.test/a#fn1",
    ]);
    expect(screen.getByAltText("p").getAttribute("src")).toBe("https://news.test/p.png");
  });

  it("takes Escape for itself: the sidebar stays open and the find bar is not told to close", async () => {
    loadStore(appState([workspace()], { sidebarCollapsed: false }));
    const stop = attachShellKeys(window);
    const closeFind = vi.fn();
    window.addEventListener(PAGE_EVENTS.closeFind, closeFind);
    await openReader();
    fireEvent.keyDown(document.querySelector("[data-reader-body]")!, { key: "Escape" });
    await act(async () => {});
    expect(shellStore.getState().readerOpen).toBe(false);
    expect(native.callsOf("updateSettings").filter((c) => "sidebarCollapsed" in (c.args[0] as object))).toEqual([]);
    expect(closeFind).not.toHaveBeenCalled();
    window.removeEventListener(PAGE_EVENTS.closeFind, closeFind);
    stop();
  });
});
