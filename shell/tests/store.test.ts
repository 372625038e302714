import { beforeEach, describe, expect, it } from "vitest";
import type { TabEvent, Workspace } from "../src/bridge/types";
import {
  activeTab,
  activeWorkspace,
  blockedCount,
  createShellStore,
  isSplitActive,
  mergeFocusedTabs,
  PAGE_DEFAULT_SETTINGS,
} from "../src/store/shellStore";
import { appState, tab, workspace } from "./fakeNative";

let store: ReturnType<typeof createShellStore>;
beforeEach(() => {
  store = createShellStore();
});

const split = (fields: Partial<Workspace>) => {
  const tabs = [tab({ id: "a" }), tab({ id: "b" }), tab({ id: "c" })];
  return workspace({ tabs, activeTabId: "a", focusedTabId: "a", splitTabId: "b", ...fields });
};

describe("before the first snapshot", () => {
  it("has no workspace or tab and the page's own defaults", () => {
    const s = store.getState();
    expect(activeWorkspace(s)).toBeNull();
    expect(activeTab(s)).toBeNull();
    expect(s.state.settings.searchEngine).toBe("duckduckgo");
    expect(Object.keys(PAGE_DEFAULT_SETTINGS)).toHaveLength(36);
    expect(PAGE_DEFAULT_SETTINGS).not.toHaveProperty("showContextMenuCloseTabs");
  });
});

describe("mergeFocusedTabs", () => {
  const cases: Array<{ name: string; next: Workspace; previous?: Workspace; override?: string; focused: string | null }> = [
    { name: "not in split view: always the active tab", next: workspace({ ...split({}), splitTabId: null, focusedTabId: "c" }), override: "b", focused: "a" },
    { name: "split partner equal to the active tab is no split", next: split({ splitTabId: "a", focusedTabId: "b" }), focused: "a" },
    { name: "split view: the snapshot's focus wins", next: split({ focusedTabId: "b" }), override: "c", focused: "b" },
    { name: "split view, no focus: the pending override", next: split({ focusedTabId: null }), override: "c", focused: "c" },
    { name: "split view, no focus, no override: the previous focus", next: split({ focusedTabId: null }), previous: split({ focusedTabId: "b" }), focused: "b" },
    { name: "split view, empty focus: skips the override, takes the previous", next: split({ focusedTabId: "" }), override: "c", previous: split({ focusedTabId: "b" }), focused: "b" },
    { name: "split view, a workspace seen first: the active tab", next: split({ focusedTabId: null }), focused: "a" },
  ];
  it.each(cases)("$name", ({ next, previous, override, focused }) => {
    const [merged] = mergeFocusedTabs([next], previous ? [previous] : [], override ? { ws_1: override } : {});
    expect(merged!.focusedTabId).toBe(focused);
  });
});

describe("setState and setTabFocus", () => {
  it("keeps an override until a snapshot confirms it, and keeps overrides of unknown workspaces", () => {
    const s = () => store.getState();
    s().setState(appState([split({ focusedTabId: "a" })]));
    s().setTabFocus("ws_1", "c");
    s().setTabFocus("ws_gone", "x");
    expect(activeTab(s())?.id).toBe("c");

    s().setState(appState([split({ focusedTabId: null })]));
    expect(s().tabFocusOverride).toEqual({ ws_1: "c", ws_gone: "x" });
    expect(activeTab(s())?.id).toBe("c");

    s().setState(appState([split({ focusedTabId: "c" })]));
    expect(s().tabFocusOverride).toEqual({ ws_gone: "x" });
  });

  it("picks the active workspace by id, else the first", () => {
    const one = workspace({ id: "one" });
    const two = workspace({ id: "two" });
    store.getState().setState({ ...appState([one, two]), activeWorkspaceId: "two" });
    expect(activeWorkspace(store.getState())?.id).toBe("two");
    store.getState().setState({ ...appState([one, two]), activeWorkspaceId: "missing" });
    expect(activeWorkspace(store.getState())?.id).toBe("one");
  });
});

describe("applyTabEvent", () => {
  const base = () => {
    const t = tab({ id: "t", url: "https://old.example/", title: "Old", canGoBack: false });
    store.getState().setState(appState([workspace({ tabs: [t], activeTabId: "t" })]));
    return store.getState().state;
  };
  const event = (e: Partial<TabEvent>): TabEvent => ({ kind: "url", workspaceId: "ws_1", tabId: "t", ...e });
  const cases: Array<[string, Partial<TabEvent>, Record<string, unknown>]> = [
    ["url without a title keeps the title", { url: "https://new.example/", canGoBack: true, title: null }, { url: "https://new.example/", canGoBack: true, title: "Old" }],
    ["url with a title takes it", { url: "https://new.example/", title: "New" }, { title: "New" }],
    ["title", { kind: "title", title: "Renamed" }, { title: "Renamed" }],
    ["favicon", { kind: "favicon", favicon: "data:image/png;base64,AA" }, { favicon: "data:image/png;base64,AA" }],
    ["loading", { kind: "loading", loading: true }, { loading: true }],
    ["sleep", { kind: "sleep", asleep: true }, { asleep: true }],
  ];
  it.each(cases)("%s", (_name, e, expected) => {
    base();
    store.getState().applyTabEvent(event(e));
    expect(activeTab(store.getState())).toMatchObject(expected);
  });

  it.each([
    ["an unknown kind", { kind: "zoom" }],
    ["a tab the workspace does not hold", { tabId: "other", kind: "title", title: "X" }],
    ["an unknown workspace", { workspaceId: "ws_9", kind: "title", title: "X" }],
  ])("changes nothing for %s", (_name, e) => {
    const before = base();
    store.getState().applyTabEvent(event(e as Partial<TabEvent>));
    expect(store.getState().state).toBe(before);
  });
});

describe("lists, flags and counters", () => {
  it("upsertDownload puts a new item first and replaces a known one in place", () => {
    const d = (id: string, receivedBytes = 0) => ({ id, receivedBytes }) as never;
    store.getState().setDownloads([d("a"), d("b")]);
    store.getState().upsertDownload(d("c"));
    store.getState().upsertDownload(d("b", 9));
    expect(store.getState().downloads).toEqual([d("c"), d("a"), d("b", 9)]);
  });

  it("never counts shell overlays below zero", () => {
    store.getState().decShellOverlay();
    store.getState().incShellOverlay();
    store.getState().incShellOverlay();
    store.getState().decShellOverlay();
    expect(store.getState().shellOverlayCount).toBe(1);
  });

  it("setReader keeps flags given as null and clears article and error only when given", () => {
    store.getState().setReader({ readerOpen: true, readerArticle: { title: "A" }, readerLoading: true });
    store.getState().setReader({ readerLoading: false, readerError: "No article here." });
    expect(store.getState()).toMatchObject({ readerOpen: true, readerArticle: { title: "A" }, readerLoading: false, readerError: "No article here." });
    store.getState().setReader({ readerOpen: null, readerArticle: null, readerError: null });
    expect(store.getState()).toMatchObject({ readerOpen: true, readerArticle: null, readerError: null });
    store.getState().closeReader();
    expect(store.getState().readerOpen).toBe(false);
  });
});

describe("helpers", () => {
  it("blockedCount counts scripts only when asked", () => {
    const stats = { videosBlocked: 1, scriptsBlocked: 10, httpsUpgrades: 2, thirdPartyCookiesBlocked: 4 };
    expect(blockedCount(stats)).toBe(7);
    expect(blockedCount(stats, true)).toBe(17);
  });

  it.each([
    [null, "a", false],
    ["", "a", false],
    ["a", "a", false],
    ["b", "a", true],
  ])("isSplitActive with partner %j and active %j is %j", (splitTabId, activeTabId, expected) => {
    expect(isSplitActive({ splitTabId, activeTabId })).toBe(expected);
  });
});
