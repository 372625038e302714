import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState } from "../src/bridge/types";
import { preloadDeferredViews } from "../src/deferredViews";
import { resetContentClipState } from "../src/layout/contentArea";
import { cancelGlass } from "../src/layout/glass";
import { ShellApp, startEarly } from "../src/ShellApp";
import { shellStore } from "../src/store/shellStore";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function start(state: AppState, lists: Partial<Record<"bookmarks" | "history" | "downloads", unknown[]>> = {}) {
  native.answer("getInitial", () => ({ state, bookmarks: lists.bookmarks ?? [], history: lists.history ?? [], downloads: lists.downloads ?? [] }));
  return render(<ShellApp />);
}

// The internal pages and dialogs come from chunks fetched after the first paint; these timings start after that.
beforeAll(() => preloadDeferredViews());
beforeEach(() => {
  vi.useFakeTimers();
  native = fakeNative({ ...QUIET, updateSettings: () => null });
  loadStore();
  resetContentClipState();
  cancelGlass();
  document.documentElement.className = "dark";
});
afterEach(() => {
  vi.useRealTimers();
});

describe("start-up", () => {
  it("loads getInitial, then the active workspace's lists and every workspace's recent sites", async () => {
    const one = workspace({ id: "one" });
    const two = workspace({ id: "two" });
    start({ ...appState([one, two]), activeWorkspaceId: "two" }, { history: [{ id: 1 }] });
    await advance(50);
    const order = native.methods();
    expect(order.indexOf("getInitial")).toBeLessThan(order.indexOf("listBookmarks"));
    expect(shellStore.getState().state.activeWorkspaceId).toBe("two");
    // The prefetch of every workspace first; the new-tab page then asks for the active one's itself.
    expect(native.callsOf("listRecentSites").slice(0, 2).map((c) => c.args)).toEqual([
      ["one", 8],
      ["two", 8],
    ]);
    expect(native.callsOf("listRecentSites").slice(2).every((c) => c.args[0] === "two")).toBe(true);
    expect(native.callsOf("listBookmarks").map((c) => c.args)).toEqual([["two"]]);
    expect(native.callsOf("listHistory").map((c) => c.args)).toEqual([["two", 500]]);
    expect(native.callsOf("listDownloads").map((c) => c.args)).toEqual([["two"]]);
    expect(native.callsOf("setContentBounds").length).toBeGreaterThan(0);
    expect(screen.queryByText("WelcomeDialog")).toBeNull();
  });

  it("draws the split divider over the two pages, not over a new-tab page", async () => {
    const pair = (url: string) =>
      workspace({ tabs: [tab({ id: "a", url }), tab({ id: "b", url: "https://b.example/" })], activeTabId: "a", focusedTabId: "a", splitTabId: "b" });
    start(appState([pair("https://a.example/")], { splitMode: "horizontal" }));
    await advance(50);
    expect(document.querySelector("[data-split-divider]")).not.toBeNull();
    act(() => shellStore.getState().setState(appState([pair("")], { splitMode: "horizontal" })));
    await advance(50);
    expect(document.querySelector("[data-split-divider]")).toBeNull();
  });

  it("opens the welcome dialog on the first launch", async () => {
    start(appState([workspace()], { firstLaunchSeen: false }));
    await advance(50);
    expect(shellStore.getState().showWelcome).toBe(true);
    expect(document.querySelector("[role=dialog][aria-label='Welcome to Tarnix Browser']")).not.toBeNull();
  });

  it("follows snapshots, tab events and only the active workspace's downloads", async () => {
    const t = tab({ id: "t", title: "First" });
    start(appState([workspace({ tabs: [t], activeTabId: "t" })]));
    await advance(50);
    const railTitle = () => document.querySelector("[data-rail-tab][aria-selected=true]")?.getAttribute("title");
    expect(railTitle()).toBe("First");

    act(() => native.emit("tb:tab", { kind: "title", workspaceId: "ws_1", tabId: "t", title: "<b>Second</b>" }));
    expect(railTitle()).toBe("<b>Second</b>");
    expect(document.querySelector("[data-activity-bar] b")).toBeNull();

    act(() => native.emit("tb:download", { id: "d1", workspaceId: "other" }));
    act(() => native.emit("tb:download", { id: "d2", workspaceId: "ws_1" }));
    expect(shellStore.getState().downloads.map((d) => d.id)).toEqual(["d2"]);

    act(() => native.emit("tb:state", appState([workspace({ tabs: [tab({ id: "u", title: "Third" })], activeTabId: "u" })])));
    expect(railTitle()).toBe("Third");
  });

  it("drops a list answer that arrives after the active workspace changed again", async () => {
    const one = workspace({ id: "one" });
    const two = workspace({ id: "two" });
    const pending: Record<string, (v: unknown) => void> = {};
    native.answer("listBookmarks", ([id]) => new Promise((r) => (pending[String(id)] = r)));
    start({ ...appState([one, two]), activeWorkspaceId: "one" });
    await advance(50);
    act(() => native.emit("tb:state", { ...appState([one, two]), activeWorkspaceId: "two" }));
    await advance(10);
    pending.two!([{ id: "b2" }]);
    pending.one!([{ id: "b1" }]);
    await advance(10);
    expect(shellStore.getState().bookmarks).toEqual([{ id: "b2" }]);
  });

  it("ends its subscriptions and ignores a late answer when it goes away", async () => {
    let answer: (v: unknown) => void = () => {};
    native.answer("getInitial", () => new Promise((r) => (answer = r)));
    const view = render(<ShellApp />);
    await advance(0);
    view.unmount();
    answer({ state: appState([workspace()]), bookmarks: [], history: [], downloads: [] });
    native.emit("tb:state", appState([workspace({ id: "late" })]));
    await advance(10);
    expect(shellStore.getState().state.workspaces).toEqual([]);
  });

  it("asked before the first render, takes the answer and the later events in their order, and measures once shown", async () => {
    const t = tab({ id: "t", title: "Old", loading: true });
    native.answer("getInitial", () => ({ state: appState([workspace({ tabs: [t], activeTabId: "t" })]), bookmarks: [], history: [], downloads: [] }));
    native.emit("tb:state", appState([workspace({ id: "stale" })]));
    startEarly();
    native.emit("tb:state", appState([workspace({ id: "replaced" })]));
    await advance(0);
    native.emit("tb:tab", { kind: "loading", workspaceId: "ws_1", tabId: "t", loading: false });
    native.emit("tb:tab", { kind: "title", workspaceId: "ws_1", tabId: "t", title: "New" });
    expect(native.callsOf("setContentBounds")).toHaveLength(0);
    render(<ShellApp />);
    await advance(50);
    const s = shellStore.getState();
    expect(s.state.workspaces.map((w) => w.id)).toEqual(["ws_1"]);
    expect(s.state.workspaces[0]!.tabs[0]).toMatchObject({ title: "New", loading: false });
    expect(native.callsOf("getInitial")).toHaveLength(1);
    expect(native.callsOf("setContentBounds").length).toBeGreaterThan(0);
  });

  it("asked before the first render and refused, keeps the initial values until the next snapshot", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    native.answer("getInitial", () => Promise.reject("Store: not open"));
    startEarly();
    await advance(0);
    render(<ShellApp />);
    await advance(50);
    expect(warn).toHaveBeenCalledWith("getInitial was refused:", "Store: not open");
    expect(shellStore.getState().state.workspaces).toEqual([]);
    act(() => native.emit("tb:state", appState([workspace({ id: "later" })])));
    expect(shellStore.getState().state.workspaces.map((w) => w.id)).toEqual(["later"]);
  });
});

describe("theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["sepia", ""],
  ])("the setting %s leaves the root element with class %j", async (theme, cls) => {
    start(appState([workspace()], { theme }));
    await advance(50);
    expect(document.documentElement.className).toBe(cls);
  });
});

describe("overlay bookkeeping", () => {
  it("hides the content webviews under an internal page, and keeps drawing it until the web page is back", async () => {
    const web = tab({ id: "w", url: "https://a.example/" });
    const settings = tab({ id: "s", url: "tarnix://settings/privacy" });
    start(appState([workspace({ tabs: [web, settings], activeTabId: "s", focusedTabId: "s" })]));
    await advance(100);
    expect(document.querySelector("[data-settings-page]")?.getAttribute("data-page")).toBe("privacy");
    expect(native.callsOf("setOverlay").at(-1)!.args).toEqual([true]);

    let answered: (v: null) => void = () => {};
    native.answer("setOverlay", () => new Promise((r) => (answered = r)));
    act(() => native.emit("tb:state", appState([workspace({ tabs: [web, settings], activeTabId: "w", focusedTabId: "w" })])));
    await advance(300);
    expect(native.callsOf("setOverlay").at(-1)!.args).toEqual([false]);
    expect(document.querySelector("[data-settings-page]")).not.toBeNull();
    act(() => answered(null));
    await advance(40);
    expect(document.querySelector("[data-settings-page]")).not.toBeNull();
    await advance(20);
    expect(document.querySelector("[data-settings-page]")).toBeNull();
  });

  // [when the native side answers setOverlay false (never: null), still drawn until, gone at], in ms after leaving.
  it.each([
    ["never answered: 400 ms after leaving", null, 390, 410],
    ["answered late: 50 ms after the answer, past 400 ms", 380, 420, 440],
  ])("forgets the page when %s", async (_name, answerAt, drawnAt, goneAt) => {
    const web = tab({ id: "w", url: "https://a.example/" });
    const history = tab({ id: "h", url: "tarnix://history" });
    start(appState([workspace({ tabs: [web, history], activeTabId: "h", focusedTabId: "h" })]));
    await advance(100);
    let answered: (v: null) => void = () => {};
    native.answer("setOverlay", () => new Promise((r) => (answered = r)));
    act(() => native.emit("tb:state", appState([workspace({ tabs: [web, history], activeTabId: "w", focusedTabId: "w" })])));
    if (answerAt !== null) {
      await advance(answerAt);
      act(() => answered(null));
    }
    await advance(drawnAt - (answerAt ?? 0));
    expect(document.querySelector("[data-settings-page]")).not.toBeNull();
    await advance(goneAt - drawnAt);
    expect(document.querySelector("[data-settings-page]")).toBeNull();
  });

  it("waits for the new-tab page to paint (at most 120 ms) before hiding the content webviews", async () => {
    start(appState([workspace({ tabs: [tab({ id: "n", url: "about:blank" })], activeTabId: "n" })]));
    // Three animation frames have long passed; the paint wait has not.
    await advance(100);
    expect(native.callsOf("setOverlay")).toEqual([]);
    expect(document.querySelector("[data-newtab]")).not.toBeNull();
    await advance(30);
    expect(native.callsOf("setOverlay").map((c) => c.args)).toEqual([[true]]);
  });

  it("shows the glass for the command palette and a still picture behind the top-bar drawer", async () => {
    const web = tab({ id: "w", url: "https://a.example/" });
    native.answer("captureTab", (args) => (args[0] === true ? "data:image/jpeg;base64,GL" : "data:image/png;base64,DR"));
    const topbar = (sidebarCollapsed: boolean) =>
      appState([workspace({ tabs: [web], activeTabId: "w" })], { layoutMode: "topbar", sidebarCollapsed, activePanel: "tabs" });
    start(topbar(true));
    await advance(600);
    expect(native.callsOf("captureTab")).toEqual([]);
    act(() => native.emit("tb:state", topbar(false)));
    await advance(100);
    expect(native.callsOf("captureTab")[0]!.args).toEqual([]);
    const pictures = [...document.querySelectorAll("[data-content-area] img")].map((i) => i.getAttribute("src"));
    expect(pictures).toEqual(["data:image/png;base64,DR", "data:image/png;base64,DR"]);
    expect(native.callsOf("setOverlay").at(-1)!.args).toEqual([true]);

    act(() => shellStore.getState().setShowCommandPalette(true));
    await advance(200);
    expect(native.callsOf("captureTab").at(-1)!.args).toEqual([true]);
    expect(document.querySelector("[data-glass]")).not.toBeNull();
    expect(document.querySelector("[role=dialog][aria-label='Command palette']")).not.toBeNull();
  });
});

describe("top-bar drawer", () => {
  it("collapses the sidebar on a click on its backdrop, not on the panel", async () => {
    const web = tab({ id: "w", url: "https://a.example/" });
    start(appState([workspace({ tabs: [web], activeTabId: "w" })], { layoutMode: "topbar", sidebarCollapsed: false, activePanel: "menu" }));
    await advance(100);
    const panel = document.querySelector("aside[aria-label=Sidebar]")!;
    act(() => (panel as HTMLElement).click());
    expect(native.callsOf("updateSettings")).toEqual([]);
    const backdrop = document.querySelector<HTMLElement>(".bg-black\\/30")!;
    act(() => backdrop.click());
    expect(native.callsOf("updateSettings").map((c) => c.args)).toEqual([[{ sidebarCollapsed: true }]]);
  });
});

describe("content geometry", () => {
  const bounds = () => native.callsOf("setContentBounds").length;

  it("measures again when the rail's slide ends", async () => {
    start(appState([workspace()]));
    await advance(100);
    const before = bounds();
    act(() => void window.dispatchEvent(new Event("tb:slide-end")));
    expect(bounds()).toBe(before + 1);
  });

  it("measures at once and for two frames when the shields popup changes, and once more 120 ms after it opened", async () => {
    start(appState([workspace()]));
    await advance(100);
    const closed = bounds();
    act(() => shellStore.getState().setShowShieldPopup(true));
    await advance(60);
    const opened = bounds();
    expect(opened).toBeGreaterThanOrEqual(closed + 3);
    await advance(40);
    expect(bounds()).toBe(opened);
    await advance(40);
    expect(bounds()).toBe(opened + 3);
    act(() => shellStore.getState().setShowShieldPopup(false));
    await advance(60);
    const shut = bounds();
    expect(shut).toBeGreaterThanOrEqual(opened + 6);
    await advance(200);
    expect(bounds()).toBe(shut);
  });
});

describe("screenshot editor", () => {
  it("opens on the page event with a picture and hides the web page while it is open", async () => {
    start(appState([workspace()]));
    await advance(200);
    const before = native.callsOf("setOverlay").length;
    act(() => void window.dispatchEvent(new CustomEvent("tb:screenshot", { detail: {} })));
    expect(document.querySelector("[data-screenshot-editor]")).toBeNull();
    act(() => void window.dispatchEvent(new CustomEvent("tb:screenshot", { detail: { dataUrl: "data:image/png;base64,AA" } })));
    await advance(100);
    expect(document.querySelector("[data-screenshot-editor]")).not.toBeNull();
    expect(native.callsOf("setOverlay").slice(before).map((c) => c.args[0])).toEqual([true]);
    act(() => screen.getByRole("button", { name: "Close (Esc)" }).click());
    await advance(100);
    expect(document.querySelector("[data-screenshot-editor]")).toBeNull();
    expect(native.callsOf("setOverlay").at(-1)!.args).toEqual([false]);
  });
});

describe("NoticeToast", () => {
  it("shows a notice as text for 4000 ms from the latest one, and Dismiss hides it", async () => {
    start(appState([workspace()]));
    await advance(50);
    act(() => native.emit("tb:notice", "Imported 3 into <i>Work</i>."));
    expect(screen.getByRole("status").textContent).toContain("Imported 3 into <i>Work</i>.");
    await advance(3000);
    act(() => native.emit("tb:notice", "Extensions updated"));
    await advance(3000);
    expect(screen.getByRole("status").textContent).toContain("Extensions updated");
    await advance(1001);
    expect(screen.queryByRole("status")).toBeNull();

    act(() => native.emit("tb:notice", "Again"));
    act(() => screen.getByRole("button", { name: "Dismiss" }).click());
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("shortcut actions", () => {
  it("escape closes the dialogs and collapses the sidebar; unknown actions do nothing", async () => {
    start(appState([workspace()], { sidebarCollapsed: false }));
    await advance(50);
    act(() => shellStore.getState().setShowCommandPalette(true));
    act(() => native.emit("tb:shortcut", "nonsense"));
    expect(shellStore.getState().showCommandPalette).toBe(true);
    act(() => native.emit("tb:shortcut", "escape"));
    await advance(10);
    expect(shellStore.getState().showCommandPalette).toBe(false);
    expect(native.callsOf("updateSettings").map((c) => c.args)).toEqual([[{ sidebarCollapsed: true }]]);
  });
});
