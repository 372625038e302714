import { describe, expect, it } from "vitest";
import {
  checkMessage,
  createRecord,
  editPatch,
  initialFields,
  parseProxyLine,
  portText,
  proxyCheckRequest,
  proxyRecord,
} from "../src/views/dialogs/workspaceFormModel";
import { directEntry, paletteRows } from "../src/views/dialogs/paletteModel";
import { greeting, newTabAddress, siteKeys } from "../src/views/dialogs/newTabModel";
import { profileSummary, profileTitle, type ImportableProfile } from "../src/views/dialogs/profiles";
import { groupByBrowser, importable } from "../src/views/dialogs/BrowserImport";
import { queueInstall, type InstallRequest } from "../src/views/dialogs/ExtensionDialogs";
import { nextPermissionState, permissionState } from "../src/views/chrome/shieldsModel";
import { buttonWanted, downloadStatus, startsNewDownload } from "../src/views/toolbar/downloadsModel";
import { recentlyVisited, submenuTop } from "../src/views/toolbar/appMenuModel";
import type { Bookmark, DownloadItem, HistoryEntry } from "../src/bridge/types";
import { appState, tab, workspace } from "./fakeNative";

describe("workspace form", () => {
  it.each([
    ["socks5://alice:pw@proxy.example:1080", "http", { protocol: "socks5", username: "alice", password: "pw", host: "proxy.example", port: "1080" }],
    ["10.0.0.1:8080:bob:pa:ss", "socks4", { protocol: "socks4", host: "10.0.0.1", port: "8080", username: "bob", password: "pa:ss" }],
    ["HTTP://host.example:3128", "socks5", { protocol: "http", host: "host.example", port: "3128" }],
    ["  host.example:3128  ", "https", { protocol: "https", host: "host.example", port: "3128" }],
    ["alice:@h.example:1", "socks5", { protocol: "socks5", username: "alice", password: "", host: "h.example", port: "1" }],
  ])("splits the pasted line %s", (text, selected, fields) => {
    expect(parseProxyLine(text, selected)).toEqual(fields);
  });

  it.each(["host.example", "host.example:port", "ftp://h.example:21", ":@h:1"])("pastes %s as typed", (text) => {
    expect(parseProxyLine(text, "socks5")).toBeNull();
  });

  it("keeps digits only in the port, five at most", () => {
    expect(portText("80a8-0123")).toBe("80801");
  });

  it("sends port 1080 for a host without port, no proxy without a host, and refuses the check without a port", () => {
    const f = { ...initialFields(undefined, () => 0), name: " Work ", host: " h.example ", port: "" };
    expect(proxyRecord(f)).toEqual({ protocol: "socks5", host: "h.example", port: 1080, username: "", password: "" });
    expect(proxyCheckRequest(f)).toBeNull();
    expect(proxyRecord({ ...f, host: "  ", username: "u", port: "9" })).toBeNull();
  });

  it("builds the create record in its key order and the edit patch without incognito", () => {
    const f = { ...initialFields(undefined, () => 0.99), name: " Work ", timezone: " ", locale: "de-DE", incognito: true };
    expect(Object.keys(createRecord(f))).toEqual(["name", "color", "icon", "proxy", "incognito", "timezone", "locale", "fingerprint"]);
    expect(createRecord(f, null).avatar).toBeNull();
    const patch = editPatch(f);
    expect(patch).not.toHaveProperty("incognito");
    expect(patch).toMatchObject({ name: "Work", timezone: null, locale: "de-DE", color: "#38bdf8" });
  });

  it("reads the edited workspace, its fingerprint switches on unless false", () => {
    const w = workspace({ name: "A", proxy: { protocol: "http", host: "h", port: 0, username: null, password: null }, fingerprint: { blockWebRTC: false, canvasNoise: true } });
    expect(initialFields(w)).toMatchObject({ port: "", username: "", blockWebRTC: false, canvasNoise: true, protocol: "http" });
    expect(initialFields(undefined)).toMatchObject({ blockWebRTC: true, canvasNoise: true, icon: "briefcase", protocol: "socks5" });
  });

  it("adds the timezone sentence only to a good check while no timezone is typed", () => {
    const answer = { ok: true, message: "Connected via 1.2.3.4", timezone: "Asia/Tokyo" };
    expect(checkMessage(answer, "")).toBe("Connected via 1.2.3.4. Pages will use its timezone, Asia/Tokyo.");
    expect(checkMessage(answer, "Europe/Berlin")).toBe("Connected via 1.2.3.4");
    expect(checkMessage({ ...answer, ok: false }, "")).toBe("Connected via 1.2.3.4");
  });
});

describe("command palette rows", () => {
  const other = workspace({ id: "ws_2", name: "Other", tabs: [tab({ workspaceId: "ws_2", title: "Giraffe docs", url: "https://g.example/" })] });
  const home = workspace({ archivedTabs: [{ id: "arch_1", url: "https://old.example/", title: "Old zebra", favicon: null, groupId: null, muted: false, archivedAt: 0 }] });
  const state = appState([home, other]);

  it("lists the three commands, then workspaces and tabs, twelve at most, without a direct entry or sections", () => {
    const rows = paletteRows("", state, [], []);
    expect(rows.direct).toEqual([]);
    expect(rows.main).toHaveLength(10);
    const many = appState([workspace({ tabs: Array.from({ length: 20 }, () => tab()) })]);
    expect(paletteRows("", many, [], []).main).toHaveLength(12);
    expect(rows.main.slice(0, 5).map((r) => r.kind === "main" && r.entry.title)).toEqual(["New tab", "New workspace", "Open settings", "Switch to Personal", "Switch to Other"]);
    // The workspace rows are found by their verb too.
    expect(paletteRows("switch", state, [], []).main.map((r) => r.kind === "main" && r.entry.kind)).toEqual(["workspace", "workspace"]);
    expect(rows.bookmarks).toEqual([]);
  });

  it("finds tabs of other workspaces and archived tabs by title", () => {
    const [giraffe] = paletteRows("giraffe", state, [], []).main;
    expect(giraffe).toMatchObject({ entry: { kind: "tab", workspaceId: "ws_2", archived: false } });
    const [zebra] = paletteRows("ZEBRA", state, [], []).main;
    expect(zebra).toMatchObject({ entry: { kind: "tab", id: "arch_1", archived: true } });
  });

  it.each([
    ["example.org", { url: "https://example.org" }],
    ["HTTP://x", { url: "HTTP://x" }],
    ["two words.x", { query: "two words.x" }],
    ["   ", null],
  ])("makes %s the direct entry %j", (text, entry) => {
    expect(directEntry(text)).toEqual(entry);
  });

  it("keeps bookmarks of this workspace or all, and history of this workspace, four each", () => {
    const mark = (id: string, workspaceId: string | null): Bookmark => ({ id, workspaceId, title: `cat ${id}`, url: `https://${id}.example/`, folder: null, showOnBar: false, createdAt: 0, readLater: false, readAt: null });
    const visit = (id: number, workspaceId: string): HistoryEntry => ({ id, workspaceId, url: `https://cat${id}.example/`, title: "", visitedAt: 0 });
    const rows = paletteRows("cat", state, [mark("a", null), mark("b", "ws_2"), mark("c", "ws_1")], [1, 2, 3, 4, 5].map((n) => visit(n, "ws_1")).concat(visit(6, "ws_2")));
    expect(rows.bookmarks.map((r) => r.kind === "bookmark" && r.item.id)).toEqual(["a", "c"]);
    expect(rows.history).toHaveLength(4);
  });
});

describe("new-tab page", () => {
  it.each([
    ["example.org", "duckduckgo", "https://example.org"],
    ["localhost:5173", "google", "https://localhost:5173"],
    ["two words.x", "google", "https://www.google.com/search?q=two%20words.x"],
    ["about:blank", "google", "about:blank"],
    ["FILE:///tmp/a", "google", "FILE:///tmp/a"],
    ["chrome-extension://id/p", "google", "chrome-extension://id/p"],
    ["cats", "yandex", "https://yandex.com/search/?text=cats"],
    ["cats", "altavista", "https://www.google.com/search?q=cats"],
  ])("sends %s with %s as %s", (text, engine, address) => {
    expect(newTabAddress(text, engine)).toBe(address);
  });

  it("greets by the hour", () => {
    expect([11, 12, 16, 17].map(greeting)).toEqual(["Good morning", "Good afternoon", "Good afternoon", "Good evening"]);
  });

  it("keeps www. in the site origin only", () => {
    expect(siteKeys("https://www.a.example:8443/x")).toEqual({ site: "https://www.a.example:8443", stats: "https://a.example:8443", cookieHost: "a.example:8443" });
    expect(siteKeys("tarnix://settings")).toBeNull();
    expect(siteKeys("not a url")).toBeNull();
  });
});

describe("import helpers", () => {
  const profile = (fields: Partial<ImportableProfile>): ImportableProfile => ({
    browser: "chrome",
    displayName: "Google Chrome",
    profileDir: "/p/Default",
    profileName: "Default",
    profileLabel: null,
    accountName: null,
    accountEmail: null,
    accountAvatar: null,
    bookmarkCount: 0,
    hasHistory: false,
    ...fields,
  });

  it("titles a profile by account, label, browser for Default, else folder", () => {
    expect([profile({ accountName: "Ann", profileLabel: "Work" }), profile({ profileLabel: "Work" }), profile({}), profile({ profileName: "Profile 2" })].map(profileTitle)).toEqual([
      "Ann",
      "Work",
      "Google Chrome",
      "Profile 2",
    ]);
  });

  it("sums up bookmarks and history", () => {
    expect(profileSummary(profile({ bookmarkCount: 1234, hasHistory: true }), "en-US")).toBe("1,234 bookmarks · history");
    expect(profileSummary(profile({ bookmarkCount: 1 }))).toBe("1 bookmark");
    expect(profileSummary(profile({}))).toBe("No bookmarks");
  });

  it("enables a profile only for a chosen kind it has, and groups by browser", () => {
    const onlyMarks = profile({ bookmarkCount: 3 });
    expect(importable(onlyMarks, { bookmarks: false, history: true })).toBe(false);
    expect(importable(onlyMarks, { bookmarks: true, history: false })).toBe(true);
    const groups = groupByBrowser([profile({ profileDir: "a" }), profile({ profileDir: "b", displayName: "Brave" }), profile({ profileDir: "c" })]);
    expect(groups.map((g) => g.map((p) => p.profileDir))).toEqual([["a", "c"], ["b"]]);
  });
});

describe("small popover rules", () => {
  it("keeps one queued install request per extension, the latest last", () => {
    const r = (id: string, version: string): InstallRequest => ({ id, name: id, version, iconUrl: null, warnings: [], update: false });
    const q = [r("a", "1"), r("b", "1")].reduce(queueInstall, [] as InstallRequest[]);
    expect(queueInstall(q, r("a", "2")).map((x) => `${x.id}${x.version}`)).toEqual(["b1", "a2"]);
  });

  it("cycles a permission default → allow → deny → default", () => {
    const entry = { allow: ["media"], deny: ["geolocation"] };
    expect(["notifications", "media", "geolocation"].map((id) => nextPermissionState(permissionState(entry, id)))).toEqual(["allow", "deny", "reset"]);
  });

  const download = (fields: Partial<DownloadItem>): DownloadItem => ({
    id: "d1",
    workspaceId: "ws_1",
    filename: "a.zip",
    savePath: "",
    url: "",
    totalBytes: 0,
    receivedBytes: 0,
    state: "progressing",
    startedAt: 0,
    endedAt: null,
    bytesPerSecond: null,
    etaSeconds: null,
    ...fields,
  });

  it("words a download's status line", () => {
    expect(downloadStatus(download({}))).toBe("Starting…");
    expect(downloadStatus(download({ state: "paused", receivedBytes: 1024, totalBytes: 2048 }))).toMatch(/^Paused • 1(\.0)? KB of 2(\.0)? KB$/);
    expect(downloadStatus(download({ state: "interrupted" }))).toBe("Failed");
    expect(downloadStatus(download({ state: "completed", totalBytes: 0, receivedBytes: 2048 }))).toMatch(/ • Done$/);
  });

  it("opens the downloads popover only for a new running download after the first list, and hides an old button", () => {
    expect(startsNewDownload(null, [download({})])).toBe(false);
    expect(startsNewDownload(new Set(["d1"]), [download({ receivedBytes: 9 })])).toBe(false);
    expect(startsNewDownload(new Set(), [download({ state: "completed" })])).toBe(false);
    expect(startsNewDownload(new Set(), [download({})])).toBe(true);
    const old = download({ state: "completed", startedAt: 0, endedAt: 1000 });
    expect(buttonWanted([old], 1000 + 3_600_000)).toBe(false);
    expect(buttonWanted([old], 1000 + 3_599_999)).toBe(true);
  });

  it("moves a low submenu up to end 8 px above the bottom, never above 8 px", () => {
    const rows = Array.from({ length: 10 }, () => ({ kind: "item" }));
    expect(submenuTop(700, rows, 800)).toBe(800 - (12 + 320) - 8);
    expect(submenuTop(100, rows, 800)).toBe(94);
    expect(submenuTop(100, Array.from({ length: 40 }, () => ({ kind: "item" })), 800)).toBe(8);
  });

  it("lists a URL visited twice once among the recent web pages", () => {
    const h = (id: number, url: string, workspaceId = "ws_1"): HistoryEntry => ({ id, workspaceId, url, title: "", visitedAt: 0 });
    const list = [h(1, "https://a/"), h(2, "tarnix://history"), h(3, "https://a/"), h(4, "https://b/", "ws_2"), h(5, "http://c/")];
    expect(recentlyVisited(list, "ws_1").map((e) => e.id)).toEqual([1, 5]);
    expect(recentlyVisited(list, null).map((e) => e.id)).toEqual([1, 4, 5]);
  });
});
