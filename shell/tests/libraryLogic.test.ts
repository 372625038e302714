import { describe, expect, it } from "vitest";
import type { Bookmark, DownloadItem } from "../src/bridge/types";
import { visibleRange } from "../src/controls/VirtualList";
import {
  filterBookmarks,
  folderNames,
  isReadingListItem,
  menuPlacement,
  readingOrder,
  visibleBookmarks,
  withRecord,
} from "../src/views/library/bookmarks";
import { downloadDayLabel, downloadHost, downloadView, groupDownloads } from "../src/views/library/downloads";
import { filterHistory } from "../src/views/library/HistoryPage";
import { connectionAddress, effectiveTimezone, pinnedWith, routeLabel, tabsLine } from "../src/views/library/workspaces";
import { workspace } from "./fakeNative";

const mark = (f: Partial<Bookmark>): Bookmark => ({
  id: "b",
  workspaceId: "ws_1",
  title: "",
  url: "https://a.example/",
  folder: null,
  showOnBar: false,
  createdAt: 0,
  readLater: false,
  readAt: null,
  ...f,
});

const download = (f: Partial<DownloadItem>): DownloadItem => ({
  id: "d",
  workspaceId: "ws_1",
  filename: "f.bin",
  savePath: "/tmp/f.bin",
  url: "https://files.example/f.bin",
  totalBytes: 0,
  receivedBytes: 0,
  state: "completed",
  startedAt: 0,
  endedAt: null,
  bytesPerSecond: null,
  etaSeconds: null,
  ...f,
});

describe("bookmarks", () => {
  const list = [
    mark({ id: "own", title: "Own", folder: "Docs" }),
    mark({ id: "shared", workspaceId: null, title: "Shared" }),
    mark({ id: "other", workspaceId: "ws_2", title: "Other", folder: "Elsewhere" }),
    mark({ id: "later", title: "Later", folder: "Reading List" }),
  ];

  it("shows the workspace's own and the shared bookmarks; without a workspace only the shared", () => {
    expect(visibleBookmarks(list, "ws_1").map((b) => b.id)).toEqual(["own", "shared", "later"]);
    expect(visibleBookmarks(list, null).map((b) => b.id)).toEqual(["shared"]);
  });

  it("counts a \"Reading List\" folder as the reading list, and searches title, address and folder", () => {
    expect(list.filter(isReadingListItem).map((b) => b.id)).toEqual(["later"]);
    expect(filterBookmarks(list, "DOCS").map((b) => b.id)).toEqual(["own"]);
    expect(filterBookmarks(list, "a.example").length).toBe(4);
    expect(folderNames(list)).toEqual(["Docs", "Elsewhere", "Reading List"]);
  });

  it("orders the reading list unread first, newest first", () => {
    const items = [
      mark({ id: "old", createdAt: 1 }),
      mark({ id: "read", createdAt: 9, readAt: 10 }),
      mark({ id: "new", createdAt: 5 }),
    ];
    expect(readingOrder(items).map((b) => b.id)).toEqual(["new", "old", "read"]);
  });

  it("places the menu above the pointer when it would pass the window's bottom", () => {
    const win = { width: 1000, height: 800 };
    expect(menuPlacement(100, 100, 7, win)).toEqual({ left: 100, top: 100, height: 488 });
    expect(menuPlacement(900, 700, 0, win)).toEqual({ left: 780, top: 380, height: 320 });
    expect(menuPlacement(10, 400, 6, win).top).toBe(8);
    expect(menuPlacement(10, 300, 6, win).top).toBe(300);
  });

  it("puts an answered record in place and keeps the list for a null answer", () => {
    const changed = withRecord(list, { ...list[0]!, title: "Renamed" });
    expect(changed[0]!.title).toBe("Renamed");
    expect(withRecord(list, null)).toEqual(list);
  });
});

describe("history", () => {
  it("ignores case and keeps the store order", () => {
    const list = [
      { id: 2, workspaceId: "w", url: "https://b.example/", title: "Rust Book", visitedAt: 2 },
      { id: 1, workspaceId: "w", url: "https://rust.example/", title: "", visitedAt: 1 },
    ];
    expect(filterHistory(list, "RUST").map((h) => h.id)).toEqual([2, 1]);
    expect(filterHistory(list, "")).toBe(list);
  });

  it.each([
    [0, 520, 52, 10_000, 0, [0, 11]],
    [5200, 520, 52, 10_000, 3, [97, 114]],
    [520_000, 520, 52, 10_000, 3, [9997, 10_000]],
    [-40, 520, 52, 5, 8, [0, 5]],
    [0, 0, 52, 0, 8, [0, 0]],
  ])("visibleRange(%j, %j, %j, %j, %j) is %j", (top, viewport, row, count, overscan, range) => {
    expect(visibleRange(top, viewport, row, count, overscan)).toEqual(range);
  });
});

describe("downloads", () => {
  const day = 86_400_000;
  const now = new Date(2026, 5, 15, 12).getTime();

  it.each([
    [download({ state: "progressing", totalBytes: 0, receivedBytes: 50 }), { active: true, openable: false, percent: 0, status: null }],
    [download({ state: "paused", totalBytes: 200, receivedBytes: 300 }), { active: true, openable: false, percent: 100, status: null }],
    [download({ id: "gone" }), { active: false, openable: false, percent: 0, status: "Deleted" }],
    [download({ state: "interrupted" }), { active: false, openable: false, percent: 0, status: "Failed" }],
    [download({ state: "cancelled" }), { active: false, openable: false, percent: 0, status: "Cancelled" }],
    [download({}), { active: false, openable: true, percent: 0, status: null }],
  ])("derives %#", (d, expected) => {
    expect(downloadView(d, new Set(["gone"]))).toMatchObject(expected);
  });

  it("shows a download's host as it is, or the whole address when it has none", () => {
    expect(downloadHost("https://www.files.example/a.zip")).toBe("www.files.example");
    expect(downloadHost("blob-ish text")).toBe("blob-ish text");
  });

  it("labels days and groups runs of the same day, newest first", () => {
    expect(downloadDayLabel(now - 3_600_000, now)).toBe("Today");
    expect(downloadDayLabel(now - day, now)).toBe("Yesterday");
    expect(downloadDayLabel(now - 3 * day, now)).toBe(new Date(now - 3 * day).toLocaleDateString(undefined, { month: "long", day: "numeric", year: "numeric" }));
    const groups = groupDownloads(
      [
        download({ id: "y1", startedAt: now - day }),
        download({ id: "t", startedAt: now - 1000 }),
        download({ id: "y2", startedAt: now - day - 1000, url: "https://other.example/" }),
      ],
      "",
      now,
    );
    expect(groups.map((g) => [g.label, g.items.map((d) => d.id)])).toEqual([
      ["Today", ["t"]],
      ["Yesterday", ["y1", "y2"]],
    ]);
    expect(groupDownloads([download({ id: "y2", url: "https://OTHER.example/" })], " other ", now)[0]!.items).toHaveLength(1);
  });
});

describe("workspace rows", () => {
  it("shows a workspace without a proxy as direct", () => {
    const ws = workspace({ pinnedAppUrls: ["https://a.example/"] });
    expect([routeLabel(ws), connectionAddress(ws), effectiveTimezone(ws), tabsLine(ws)]).toEqual([
      "DIRECT",
      "Detecting…",
      "detecting…",
      "3 tabs · 1 pinned",
    ]);
  });

  it("prefers the detected timezone over the manual one, and names the proxy's protocol", () => {
    const proxy = { protocol: "socks5", host: "p", port: 1, username: null, password: null, timezoneManual: "Europe/Paris" };
    const ws = workspace({ proxy, proxyStatus: { timezoneDetected: "Asia/Tokyo", connectionIp: "203.0.113.7" }, useTor: false });
    expect([routeLabel(ws), connectionAddress(ws), effectiveTimezone(ws)]).toEqual(["SOCKS5", "203.0.113.7", "Asia/Tokyo"]);
    expect(routeLabel({ ...ws, useTor: true })).toBe("TOR");
  });

  it("pins only web addresses not yet in the list", () => {
    const ws = workspace({ pinnedAppUrls: ["https://a.example/"] });
    expect(pinnedWith(ws, "https://b.example/")).toEqual(["https://a.example/", "https://b.example/"]);
    expect(pinnedWith(ws, "https://a.example/")).toBeNull();
    expect(pinnedWith(ws, "tarnix://settings")).toBeNull();
    expect(pinnedWith(ws, "about:tbrowser")).toBeNull();
  });
});
