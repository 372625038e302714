import { describe, expect, it } from "vitest";
import { exportTexts, restoreTexts } from "../src/views/settings/backup";
import {
  normalizeHostList,
  toggledCategories,
  shownCategories,
  videoBlockSummary,
  DEFAULT_SPONSORBLOCK_CATEGORIES,
} from "../src/views/settings/mediaBlocking";
import { currentEntry, firstMatch, headerTitle, matchNav, sectionsOf } from "../src/views/settings/nav";

const ids = (m: ReturnType<typeof matchNav>) => [m.settings.map((i) => i.id), m.tools.map((i) => i.id), m.about];

describe("settings navigation", () => {
  it.each([
    ["proxy", [["privacy"], [], false]],
    ["update", [[], [], true]],
    ["  WEB STORE ", [[], ["extensions"], false]],
    ["zzz", [[], [], false]],
    ["history", [["privacy"], ["history"], false]],
  ])("the query %j matches %j", (query, expected) => {
    expect(ids(matchNav(query))).toEqual(expected);
  });

  it("lists every entry for an empty query and opens the first settings entry on Enter", () => {
    const all = matchNav("");
    expect(all.about).toBe(true);
    expect(firstMatch(all)?.id).toBe("settings");
    expect(firstMatch(matchNav("update"))?.id).toBe("about");
    expect(firstMatch(matchNav("zzz"))).toBeNull();
  });

  it.each([
    ["profiles", "workspaces", "Workspaces & profiles"],
    ["browsing", "search", "Search engine"],
    ["settings", "settings", "You and sync"],
    ["downloadSettings", "downloadSettings", "Downloads"],
    ["nowhere", "nowhere", "Settings"],
  ])("the page id %j is the entry %j titled %j", (page, entry, title) => {
    expect(currentEntry(page)).toBe(entry);
    expect(headerTitle(entry)).toBe(title);
  });

  it("gives an entry without cards of its own those of the first page", () => {
    expect(sectionsOf("nowhere")).toEqual(["Sync", "Import from browser"]);
  });
});

describe("media blocking", () => {
  it("normalises a custom host list to lower-case hosts, each once", () => {
    expect(normalizeHostList("  HTTPS://WWW.Videos.Example/watch?v=1 \r\n\nvideos.example\nhttp://b.example")).toEqual([
      "videos.example",
      "b.example",
    ]);
    expect(normalizeHostList(["A.example", 3, "a.example/x"])).toEqual(["a.example"]);
    expect(normalizeHostList(null)).toEqual([]);
  });

  it.each([
    [{ videoSiteBlockMode: "off" }, null],
    [{ videoSiteBlockMode: "custom", videoBlockCustomHosts: [] }, "Custom · Autoplay blocked"],
    [{ videoSiteBlockMode: "everywhere", videoAutoplayMode: "allow" }, "All sites · all sites · Autoplay allowed"],
    [{}, "Presets · facebook.com, fb.com, fbcdn.net, fb.watch · Autoplay blocked"],
    [
      { videoBlockPresets: { facebook: true, instagram: true, tiktok: true, youtube: true, x: false } },
      "Presets · facebook.com, fb.com, fbcdn.net, fb.watch, instagram.com +8 · Autoplay blocked",
    ],
    [{ videoSiteBlockMode: "weird" }, "weird · facebook.com, fb.com, fbcdn.net, fb.watch · Autoplay blocked"],
  ])("summarises %j as %j", (settings, summary) => {
    expect(videoBlockSummary(settings)).toBe(summary);
  });

  it("switches SponsorBlock categories from the stored list, the defaults only while none is stored", () => {
    expect(toggledCategories({}, "filler", true)).toEqual([...DEFAULT_SPONSORBLOCK_CATEGORIES, "filler"]);
    expect(toggledCategories({ sponsorBlockCategories: ["sponsor"] }, "sponsor", true)).toEqual(["sponsor"]);
    expect(toggledCategories({ sponsorBlockCategories: ["sponsor"] }, "sponsor", false)).toEqual([]);
    // An empty stored list shows the defaults, and a click on one of them writes the empty list again.
    expect(shownCategories({ sponsorBlockCategories: [] })).toEqual(DEFAULT_SPONSORBLOCK_CATEGORIES);
    expect(toggledCategories({ sponsorBlockCategories: [] }, "intro", false)).toEqual([]);
  });
});

describe("backup texts", () => {
  it.each([
    [{ ok: true, path: "/tmp/b.json" }, { success: "Saved to /tmp/b.json", error: "" }],
    [{ ok: false, canceled: true }, { success: "", error: "" }],
    [{ ok: false, error: "disk full" }, { success: "", error: "disk full" }],
    [null, { success: "", error: "" }],
  ])("export answer %j", (answer, texts) => {
    expect(exportTexts(answer)).toEqual(texts);
  });

  it.each([
    [{ workspaces: 1, bookmarks: 0, history: 12, tabs: 3 }, "Restored 1 workspace, 12 history items, 3 tabs."],
    [{ workspaces: 0, bookmarks: 1, history: 1, tabs: 0 }, "Restored 1 bookmark, 1 history item."],
    [{ workspaces: 0, bookmarks: 0, history: 0, tabs: 0 }, "Backup restored."],
  ])("restore counts %j", (imported, text) => {
    expect(restoreTexts({ ok: true, imported })).toEqual({ success: text, error: "" });
  });

  it("shows the error of a file of another kind, and nothing for a cancelled dialog", () => {
    expect(restoreTexts({ ok: false, error: "This file is not a Tarnix backup." }).error).toBe("This file is not a Tarnix backup.");
    expect(restoreTexts({ ok: false, canceled: true })).toEqual({ success: "", error: "" });
  });
});
