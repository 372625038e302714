import { beforeEach, describe, expect, it, vi } from "vitest";
import { closeInternalPage, internalPageKind, internalPageOf, internalPageUrl, isBlankUrl, openInternalPage } from "../src/internalPages";
import { shellStore } from "../src/store/shellStore";
import { appState, fakeNative, loadStore, tab, workspace } from "./fakeNative";

describe("addresses", () => {
  it.each([
    [null, true],
    [undefined, true],
    ["", true],
    ["about:tbrowser", true],
    ["about:blank", true],
    ["about:blank#top", false],
    ["ABOUT:BLANK", false],
    [" about:blank", false],
    ["https://example.org/", false],
  ])("isBlankUrl(%j) is %j", (url, blank) => {
    expect(isBlankUrl(url)).toBe(blank);
  });

  it.each([
    ["TARNIX://HISTORY?q=1", "history"],
    ["tarnix://downloads/", "downloads"],
    ["tarnix://settings", "settings"],
    ["tarnix://settings/", "settings"],
    ["tarnix://settings/privacy#x", "privacy"],
    ["tarnix://settings/downloadsettings", "downloadSettings"],
    ["tarnix://Settings/DOWNLOADSETTINGS", "downloadSettings"],
    ["tarnix://settings/nonsense", "settings"],
    ["tarnix://about", "settings"],
    ["tarnix://", "settings"],
    ["https://tarnix.example/settings", null],
    ["about:blank", null],
    ["", null],
    [null, null],
  ])("internalPageOf(%j) is %j", (url, page) => {
    expect(internalPageOf(url)).toBe(page);
  });

  it.each([
    ["settings", "tarnix://settings", "settings"],
    ["history", "tarnix://history", "history"],
    ["extensions", "tarnix://extensions", "extensions"],
    ["privacy", "tarnix://settings/privacy", "settings"],
    ["downloadSettings", "tarnix://settings/downloadSettings", "settings"],
  ])("%s lives at %s, of kind %s, and reads back", (id, url, kind) => {
    expect(internalPageUrl(id)).toBe(url);
    expect(internalPageKind(id)).toBe(kind);
    expect(internalPageOf(url)).toBe(id);
  });
});

describe("openInternalPage", () => {
  let native: ReturnType<typeof fakeNative>;
  beforeEach(() => {
    native = fakeNative({ switchTab: () => null, navGo: () => null });
  });

  it("switches to the settings tab of another section and navigates it there", async () => {
    const web = tab({ id: "web" });
    const settings = tab({ id: "set", url: "tarnix://settings/appearance" });
    loadStore(appState([workspace({ tabs: [web, settings], activeTabId: "web" })]));
    await openInternalPage("privacy");
    expect(native.calls).toEqual([
      { method: "switchTab", args: ["ws_1", "set"] },
      { method: "navGo", args: ["tarnix://settings/privacy"] },
    ]);
    expect(shellStore.getState().tabFocusOverride).toEqual({ ws_1: "set" });
  });

  it("does nothing more when that page is already the active tab", async () => {
    const history = tab({ id: "h", url: "tarnix://history" });
    loadStore(appState([workspace({ tabs: [history], activeTabId: "h" })]));
    await openInternalPage("history");
    expect(native.calls).toEqual([]);
  });

  it("turns a blank active tab into the page", async () => {
    const blank = tab({ id: "b", url: "about:tbrowser" });
    loadStore(appState([workspace({ tabs: [tab(), blank], activeTabId: "b" })]));
    await openInternalPage("history");
    expect(native.calls).toEqual([{ method: "navGo", args: ["tarnix://history"] }]);
  });

  it("does nothing without a workspace", async () => {
    loadStore();
    await openInternalPage("history");
    expect(native.calls).toEqual([]);
  });

  // Two calls made at once (Ctrl+H then Ctrl+J, say) run one after the other: the
  // second sees the tab the first one made.
  it.each([
    [
      "pages of two kinds: a new active tab each",
      ["history", "downloads"],
      [
        { method: "createTab", args: [{ workspaceId: "ws_1", url: "tarnix://history", activate: true }] },
        { method: "createTab", args: [{ workspaceId: "ws_1", url: "tarnix://downloads", activate: true }] },
      ],
    ],
    [
      "two settings sections: the second goes to the first's new tab",
      ["privacy", "appearance"],
      [
        { method: "createTab", args: [{ workspaceId: "ws_1", url: "tarnix://settings/privacy", activate: true }] },
        { method: "navGo", args: ["tarnix://settings/appearance"] },
      ],
    ],
  ])("opens from a web page, one call after the other: %s", async (_name, ids, expected) => {
    vi.useFakeTimers();
    try {
      const web = tab({ id: "web" });
      loadStore(appState([workspace({ tabs: [web], activeTabId: "web" })]));
      let created = 0;
      native.answer("createTab", (args) => {
        const { url } = args[0] as { url: string };
        const id = `new${++created}`;
        // The snapshot with the new tab comes a little after the answer.
        setTimeout(() => {
          const ws = shellStore.getState().state.workspaces[0]!;
          shellStore.getState().setState(appState([{ ...ws, tabs: [...ws.tabs, tab({ id, url })], activeTabId: id, focusedTabId: id }]));
        }, 120);
        return id;
      });
      const calls = ids.map((id) => openInternalPage(id));
      await vi.advanceTimersByTimeAsync(1000);
      await Promise.all(calls);
      expect(native.calls).toEqual(expected);
    } finally {
      vi.useRealTimers();
    }
  });

  it("passes a refusal on and frees the turn for the next call", async () => {
    const web = tab({ id: "web" });
    loadStore(appState([workspace({ tabs: [web], activeTabId: "web" })]));
    native.answer("createTab", () => {
      throw "Workspace not found";
    });
    await expect(openInternalPage("history")).rejects.toBe("Workspace not found");
    native.answer("createTab", () => "t2");
    vi.useFakeTimers();
    try {
      const next = openInternalPage("downloads");
      await vi.advanceTimersByTimeAsync(1100);
      await next;
    } finally {
      vi.useRealTimers();
    }
    expect(native.methods()).toEqual(["createTab", "createTab"]);
  });
});

describe("closeInternalPage", () => {
  it("closes the active tab only when it shows an internal page", async () => {
    const native = fakeNative({ closeTab: () => null });
    loadStore(appState([workspace({ tabs: [tab({ id: "w" })], activeTabId: "w" })]));
    closeInternalPage();
    loadStore(appState([workspace({ tabs: [tab({ id: "s", url: "tarnix://settings/ai" })], activeTabId: "s" })]));
    closeInternalPage();
    await vi.waitFor(() => expect(native.calls).toEqual([{ method: "closeTab", args: ["ws_1", "s"] }]));
  });
});
