import { describe, expect, it } from "vitest";
import type { Bookmark } from "../src/bridge/types";
import { completeAddress, nextHighlight, pasteAndGoLabel, suggestionsFor } from "../src/views/chrome/omnibox";
import { barItems, fittingCount, isOnBar } from "../src/views/chrome/bookmarkBarModel";
import { railDropsAfter, stripItems, tabMenuPlacement, tabsToClose } from "../src/views/tabs/tabModel";
import { findCounter } from "../src/views/FindBar";
import { ratioAt, splitShown } from "../src/views/SplitView";
import { savedGroupName } from "../src/views/tabs/GroupEditor";
import { tab, workspace } from "./fakeNative";

const bm = (fields: Partial<Bookmark>): Bookmark => ({
  id: "b",
  workspaceId: null,
  title: "",
  url: "https://x.example/",
  folder: null,
  showOnBar: false,
  createdAt: 0,
  readLater: false,
  readAt: null,
  ...fields,
});

describe("address suggestions", () => {
  it.each([
    ["name", 'Search for "name"'],
    ["name.org", "Go to name.org"],
    ["localhost:5173", "Go to localhost:5173"],
    ["LOCALHOST", "Go to LOCALHOST"],
    ["two words.org", 'Search for "two words.org"'],
  ])("offers %s first as %s", (text, title) => {
    expect(suggestionsFor(`  ${text} `, [], [])[0]).toEqual({ id: "typed-query", title, url: text, kind: "typed" });
  });

  it("drops repeats of a taken URL, keeps list order and stops at 8", () => {
    const bookmarks = [bm({ id: "1", url: "Name.org", title: "dup of typed" }), bm({ id: "2", url: "https://name.org/a", title: "A" })];
    const history = Array.from({ length: 10 }, (_, i) => ({ id: i, title: `page ${i}`, url: `https://name.org/h${i}` }));
    history.push({ id: 99, title: "again", url: "HTTPS://NAME.ORG/A" });
    const list = suggestionsFor("name.org", bookmarks, history);
    expect(list.map((s) => s.url)).toEqual(["name.org", "https://name.org/a", ...history.slice(0, 6).map((h) => h.url)]);
    expect(list.map((s) => s.kind)).toEqual(["typed", "bookmark", ...Array(6).fill("history")]);
  });

  it("matches on the title and the URL, ignoring case, and offers nothing for blank text", () => {
    const history = [{ id: 1, title: "Cat Pictures", url: "https://c.example/" }, { id: 2, title: "Dogs", url: "https://d.example/" }];
    expect(suggestionsFor("cat", [], history).map((s) => s.url)).toEqual(["cat", "https://c.example/"]);
    expect(suggestionsFor("D.EXAMPLE", [], history).map((s) => s.url)).toEqual(["D.EXAMPLE", "https://d.example/"]);
    expect(suggestionsFor("   ", [], history)).toEqual([]);
  });

  it.each([
    [-1, 3, true, 0],
    [2, 3, true, 0],
    [-1, 3, false, 2],
    [0, 3, false, 2],
    [2, 3, false, 1],
    [-1, 0, true, -1],
  ])("moves the highlight from %i of %i (down %s) to %i", (from, count, down, to) => {
    expect(nextHighlight(from, count, down)).toBe(to);
  });
});

describe("address completion and the paste label", () => {
  it.each([
    ["name", "www.name.com"],
    ["www.name/", "www.name.com"],
    ["name//", "www.name.com"],
    ["two words", "two words"],
    ["file:///tmp/a", "file:///tmp/a"],
    ["About:blank", "About:blank"],
    ["git+ssh://host", "git+ssh://host"],
    ["", ""],
  ])("completes %j to %j", (text, done) => {
    expect(completeAddress(text)).toBe(done);
  });

  it.each([
    ["", "Paste and go"],
    ["example.org/path?q=1", "Paste and go"],
    ["localhost:3000", "Paste and go"],
    ["https://a b", "Paste and go"],
    ["short words", "Paste and search for “short words”"],
    ["a".repeat(24), `Paste and search for “${"a".repeat(24)}”`],
    ["the quick brown fox jumps over it", "Paste and search for “the quick brown fox jump…”"],
  ])("labels the clipboard %j as %j", (clip, label) => {
    expect(pasteAndGoLabel(clip)).toBe(label);
  });
});

describe("tab order and placement", () => {
  const tabs = [{ id: "a" }, { id: "b" }, { id: "c" }];
  it.each([
    ["a", "c", true],
    ["c", "a", false],
    ["b", "b", false],
    [null, "a", false],
    ["gone", "a", false],
  ])("a drag of %s onto %s drops after it: %s", (dragged, row, after) => {
    expect(railDropsAfter(tabs, dragged, row as string)).toBe(after);
  });

  it("places the menu inside the window", () => {
    expect(tabMenuPlacement(100, 600, false, { width: 1000, height: 700 })).toEqual({ left: 100, top: 320 });
    expect(tabMenuPlacement(990, 100, true, { width: 1000, height: 700 })).toEqual({ left: 772, top: 100 });
    expect(tabMenuPlacement(2, 650, true, { width: 1000, height: 700 })).toEqual({ left: 8, top: 230 });
    expect(tabMenuPlacement(2, 20, true, { width: 1000, height: 300 })).toEqual({ left: 8, top: 8 });
  });

  it("closes the others, those to the right and those to the left", () => {
    expect(tabsToClose(tabs, "b", "others")).toEqual(["a", "c"]);
    expect(tabsToClose(tabs, "b", "right")).toEqual(["c"]);
    expect(tabsToClose(tabs, "a", "left")).toEqual([]);
    expect(tabsToClose(tabs, "x", "others")).toEqual([]);
  });

  it("lists the strip: loose pinned tabs, each group with its open tabs, then the rest", () => {
    const ws = workspace({
      tabs: [
        tab({ id: "p", pinned: true }),
        tab({ id: "pg", pinned: true, groupId: "g1" }),
        tab({ id: "x" }),
        tab({ id: "g1a", groupId: "g1" }),
        tab({ id: "g2a", groupId: "g2" }),
      ],
      groups: [
        { id: "g1", workspaceId: "ws_1", name: "One", color: "#7c5cff", collapsed: false },
        { id: "g2", workspaceId: "ws_1", name: "Two", color: "#22c55e", collapsed: true },
      ],
    });
    expect(stripItems(ws).map((i) => (i.kind === "tab" ? i.tab.id : `[${i.group.id}:${i.count}]`))).toEqual(["p", "[g1:2]", "g1a", "[g2:1]", "x"]);
  });
});

describe("bookmarks bar", () => {
  it.each([
    [{ folder: "Work" }, true],
    [{ folder: "Other bookmarks" }, false],
    [{ folder: "Mobile bookmarks", showOnBar: true }, true],
    [{ folder: "Reading List", showOnBar: true }, false],
    [{ showOnBar: true, readLater: true }, false],
    [{ folder: null }, false],
    [{ showOnBar: true }, true],
    [{ showOnBar: true, workspaceId: "other" }, false],
    [{ showOnBar: true, workspaceId: "ws" }, true],
  ])("%j is on the bar: %s", (fields, on) => {
    const showOnBar = "showOnBar" in fields ? fields.showOnBar : (null as unknown as boolean);
    expect(isOnBar(bm({ ...fields, showOnBar }), "ws")).toBe(on);
  });

  it("gathers folders first and shows a loose URL once", () => {
    const items = barItems(
      [
        bm({ id: "1", showOnBar: true, url: "https://A.example/" }),
        bm({ id: "2", showOnBar: true, folder: "Work", url: "https://w.example/" }),
        bm({ id: "3", showOnBar: true, url: "https://a.example//" }),
        bm({ id: "4", showOnBar: true, folder: "Work", url: "https://w2.example/" }),
      ],
      "ws",
    );
    expect(items.map((i) => i.key)).toEqual(["folder:Work", "bm:1"]);
    expect(items[0]!.kind === "folder" && items[0]!.bookmarks.map((b) => b.id)).toEqual(["2", "4"]);
  });

  it.each([
    [[50, 50, 50], 156, 3],
    [[50, 50, 50], 155, 2],
    [[50, 50, 50], 100, 1],
    [[100], 102, 1],
    [[100], 101, 0],
    [[], 10, 0],
  ])("fits items %j into %i px: %i", (widths, available, count) => {
    expect(fittingCount(widths, available)).toBe(count);
  });
});

describe("find counter, split ratio and group names", () => {
  it("counts matches", () => {
    expect(findCounter("x", { activeMatchOrdinal: 2, matches: 5, finalUpdate: true })).toBe("2/5");
    expect(findCounter("x", { activeMatchOrdinal: 0, matches: 0, finalUpdate: true })).toBe("0/0");
    expect(findCounter("", { activeMatchOrdinal: 0, matches: 0, finalUpdate: true })).toBe("");
    expect(findCounter("", { activeMatchOrdinal: 2, matches: 5, finalUpdate: true })).toBe("");
  });

  it("clamps the ratio to a quarter from either edge", () => {
    expect(ratioAt(110, 100, 400)).toBe(0.25);
    expect(ratioAt(450, 100, 400)).toBe(0.75);
    expect(ratioAt(260, 100, 400)).toBe(0.4);
    expect(ratioAt(5, 0, 0)).toBe(0.5);
  });

  it("shows a split only with a partner other than the active tab and a mode", () => {
    const ws = workspace({ activeTabId: "a", splitTabId: "b" });
    expect(splitShown(ws, "horizontal")).toBe(true);
    expect(splitShown(ws, "single")).toBe(false);
    expect(splitShown({ ...ws, splitTabId: "a" }, "vertical")).toBe(false);
    expect(splitShown(null, "vertical")).toBe(false);
  });

  it("keeps the old group name for a blank one", () => {
    expect(savedGroupName("  ", "Old")).toBe("Old");
    expect(savedGroupName(" New ", "Old")).toBe("New");
  });
});
