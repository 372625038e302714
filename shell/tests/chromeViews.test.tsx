import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Workspace } from "../src/bridge/types";
import { cancelGlass } from "../src/layout/glass";
import { shellStore } from "../src/store/shellStore";
import { ActivityBar } from "../src/views/tabs/TabRail";
import { TabContextMenu } from "../src/views/tabs/TabContextMenu";
import { AddressInput } from "../src/views/chrome/AddressInput";
import { BookmarksBar } from "../src/views/chrome/BookmarksBar";
import { FindBar } from "../src/views/FindBar";
import { HorizontalTabStrip } from "../src/views/tabs/HorizontalTabStrip";
import { dropIntoSplit, SplitDivider } from "../src/views/SplitView";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const ok = () => null;

beforeEach(() => {
  vi.useFakeTimers();
  native = fakeNative({
    ...QUIET,
    ...Object.fromEntries(
      ["updateSettings", "pinTab", "moveTab", "closeTab", "switchTab", "setSplitTab", "setSplitRatio", "clearSplit", "navGo", "setTabGroup"].map((m) => [m, ok]),
    ),
    findInPage: ok,
    findInPageNext: ok,
    findInPagePrev: ok,
    findInPageStop: ok,
    focusShell: ok,
  });
  cancelGlass();
});
afterEach(() => {
  vi.useRealTimers();
});

function load(ws: Workspace, settings: Record<string, unknown> = {}) {
  loadStore(appState([ws], settings));
}

describe("tab rail", () => {
  it("draws 8 pinned tabs as a 6-column grid when expanded and as rows with a rule when collapsed", () => {
    const pinned = Array.from({ length: 8 }, () => tab({ pinned: true }));
    load(workspace({ tabs: [...pinned, tab()] }), { tabRailExpanded: true });
    const { container, unmount } = render(<ActivityBar />);
    const grid = container.querySelector<HTMLElement>(".grid")!;
    expect(grid.style.gridTemplateColumns).toBe("repeat(6, minmax(0, 1fr))");
    expect(grid.querySelectorAll("[data-rail-tab]")).toHaveLength(8);
    unmount();
    load(workspace({ tabs: [...pinned, tab()] }), { tabRailExpanded: false });
    const again = render(<ActivityBar />);
    expect(again.container.querySelector(".grid")).toBeNull();
    expect(again.container.querySelectorAll(".w-5.bg-border\\/15")).toHaveLength(1);
  });

  it("unpins a pinned tab dropped onto an unpinned one before moving it, and ignores a drop onto itself", async () => {
    const p = tab({ id: "p", pinned: true });
    const u = tab({ id: "u" });
    load(workspace({ tabs: [p, u] }), { tabRailExpanded: true });
    render(<ActivityBar />);
    const row = (id: string) => document.querySelector(`[data-tab-id="${id}"]`)!;
    const data = new Map<string, string>();
    const dataTransfer = { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? "", effectAllowed: "", dropEffect: "" };
    fireEvent.dragStart(row("p"), { dataTransfer });
    fireEvent.drop(row("p"), { dataTransfer });
    await flush();
    expect(native.callsOf("moveTab")).toEqual([]);
    fireEvent.dragOver(row("u"), { dataTransfer });
    fireEvent.drop(row("u"), { dataTransfer });
    await flush();
    expect(native.calls.filter((c) => ["pinTab", "moveTab"].includes(c.method)).map((c) => [c.method, ...c.args])).toEqual([
      ["pinTab", "ws_1", "p", false],
      ["moveTab", "ws_1", "p", { afterTabId: "u" }],
    ]);
  });

  it("closes a pinned tab on a middle click and expands the collapsed rail from the archive toggle", async () => {
    const p = tab({ id: "p", pinned: true });
    load(workspace({ tabs: [p], archivedTabs: [{ id: "ar", url: "https://old.example/", title: "Old", favicon: null, groupId: null, muted: false, archivedAt: 0 }] }));
    render(<ActivityBar />);
    fireEvent(document.querySelector('[data-tab-id="p"]')!, new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    const toggle = screen.getByRole("button", { name: "1 archived tab, paused to save memory" });
    fireEvent.click(toggle);
    await flush();
    expect(native.callsOf("closeTab").map((c) => c.args)).toEqual([["ws_1", "p"]]);
    expect(native.callsOf("updateSettings").map((c) => c.args)).toEqual([[{ tabRailExpanded: true }]]);
    act(() => shellStore.getState().setState(appState([shellStore.getState().state.workspaces[0]!], { tabRailExpanded: true })));
    expect(screen.getByRole("button", { name: /archived tab/ }).getAttribute("aria-expanded")).toBe("true");
    expect(document.querySelector("[data-archived-tab]")?.textContent).toBe("Old");
  });
});

describe("tab context menu", () => {
  const labels = () => screen.getAllByRole("menuitem").map((m) => m.textContent);

  it("offers the split section only for two tabs and when not switched off, and never the extras outside the top bar", () => {
    const one = workspace({ tabs: [tab({ id: "a" })] });
    load(one, { showExtendedTabMenu: true });
    const first = render(<TabContextMenu x={0} y={0} tab={one.tabs[0]!} ws={one} onClose={() => {}} />);
    expect(labels()).not.toContain("Open in split view");
    expect(labels()).not.toContain("Sleep tab");
    expect(labels()).toContain("New group with tab");
    first.unmount();
    const two = workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })] });
    load(two, { showContextMenuSplitView: false, showContextMenuCloseTabs: false });
    render(<TabContextMenu x={0} y={0} tab={two.tabs[0]!} ws={two} onClose={() => {}} />);
    expect(labels()).toEqual(["Reload", "Duplicate", "Pin tab", "Mute tab", "Close tab"]);
  });

  it("opens a split in the chosen mode before naming the partner, then closes", async () => {
    const two = workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })], activeTabId: "a" });
    load(two);
    const onClose = vi.fn();
    render(<TabContextMenu x={0} y={0} tab={two.tabs[1]!} ws={two} onClose={onClose} topbarMode />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Open split (stacked)" }));
    await flush();
    expect(native.calls.filter((c) => c.method === "updateSettings" || c.method === "setSplitTab").map((c) => [c.method, ...c.args])).toEqual([
      ["updateSettings", { splitMode: "vertical" }],
      ["setSplitTab", "ws_1", "b"],
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes the tabs to the right one after another and stays open when one fails", async () => {
    const ws = workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" }), tab({ id: "c" })] });
    load(ws);
    native.answer("closeTab", ([, id]) => {
      if (id === "b") throw "the tab is gone";
      return null;
    });
    const onClose = vi.fn();
    render(<TabContextMenu x={0} y={0} tab={ws.tabs[0]!} ws={ws} onClose={onClose} />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Close tabs to the right" }));
    await flush();
    expect(native.callsOf("closeTab").map((c) => c.args[1])).toEqual(["b"]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("keeps the glass and its listeners over owner re-renders and closes on an outside mouse-down", async () => {
    const ws = workspace({ tabs: [tab({ id: "a" })] });
    load(ws);
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<TabContextMenu x={0} y={0} tab={ws.tabs[0]!} ws={ws} onClose={first} />);
    rerender(<TabContextMenu x={0} y={0} tab={ws.tabs[0]!} ws={ws} onClose={second} />);
    await flush();
    expect(native.callsOf("setOverlay").filter((c) => c.args[0] === false)).toEqual([]);
    fireEvent.mouseDown(document.body, { button: 0 });
    fireEvent.mouseDown(screen.getByRole("menu"), { button: 0 });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("lists groups under Move to and offers Remove from group for a grouped tab", async () => {
    const t = tab({ id: "a", groupId: "g" });
    const ws = workspace({ tabs: [t], groups: [{ id: "g", workspaceId: "ws_1", name: "<i>Reading</i>", color: "#22c55e", collapsed: false }] });
    load(ws);
    render(<TabContextMenu x={0} y={0} tab={t} ws={ws} onClose={() => {}} />);
    expect(screen.getByText("Move to")).toBeTruthy();
    expect(document.querySelector("[role=menu] i")).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove from group" }));
    await flush();
    expect(native.callsOf("setTabGroup").map((c) => c.args)).toEqual([["ws_1", "a", null]]);
  });
});

describe("address input", () => {
  it("shows the tab's address while unfocused, an empty text on a blank tab, and sends Ctrl+Enter completed", async () => {
    load(workspace({ tabs: [tab({ id: "a", url: "about:blank" })] }));
    render(<AddressInput />);
    const box = screen.getByRole("combobox") as HTMLInputElement;
    expect(box.value).toBe("");
    act(() => box.focus());
    fireEvent.change(box, { target: { value: "name" } });
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(['Search for "name"name']);
    fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
    await flush();
    expect(native.callsOf("navGo").map((c) => c.args)).toEqual([["www.name.com"]]);
    expect(document.activeElement).not.toBe(box);
    expect(box.value).toBe("");
  });

  it("goes to the highlighted suggestion with the arrow keys", async () => {
    load(workspace({ tabs: [tab({ id: "a", url: "https://a.example/" })] }));
    act(() => shellStore.getState().setHistory([{ id: 1, workspaceId: "ws_1", title: "Alpha", url: "https://alpha.example/", visitedAt: 0 }]));
    render(<AddressInput />);
    const box = screen.getByRole("combobox") as HTMLInputElement;
    expect(box.value).toBe("https://a.example/");
    act(() => box.focus());
    fireEvent.change(box, { target: { value: "alp" } });
    fireEvent.keyDown(box, { key: "ArrowUp" });
    expect(screen.getAllByRole("option")[1]!.getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(box, { key: "Enter" });
    await flush();
    expect(native.callsOf("navGo").map((c) => c.args)).toEqual([["https://alpha.example/"]]);
  });
});

describe("tab strip group menu", () => {
  it("deletes a group at once from its menu and opens the editor from Rename", async () => {
    native.answer("deleteTabGroup", ok);
    const group = { id: "g", workspaceId: "ws_1", name: "Reading", color: "#06b6d4", collapsed: false };
    load(workspace({ tabs: [tab({ id: "a", groupId: "g" }), tab({ id: "b" })], groups: [group] }), { layoutMode: "topbar" });
    render(<HorizontalTabStrip />);
    const chip = () => document.querySelector("[data-group-chip=g]")!;
    fireEvent.contextMenu(chip(), { clientX: 40, clientY: 30 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete group" }));
    await flush();
    expect(native.callsOf("deleteTabGroup").map((c) => c.args)).toEqual([["ws_1", "g"]]);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.contextMenu(chip(), { clientX: 40, clientY: 30 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename & change color" }));
    await flush();
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Group name" }).value).toBe("Reading");
  });
});

describe("find bar", () => {
  it("opens on a step with nothing to step through, and ends the native find once when the text is cleared", async () => {
    load(workspace());
    render(<FindBar />);
    act(() => void window.dispatchEvent(new CustomEvent("tb:find-step", { detail: { forward: true } })));
    await flush();
    const field = screen.getByRole("textbox", { name: "Find in page" });
    expect(native.callsOf("findInPageNext")).toEqual([]);
    fireEvent.change(field, { target: { value: "x" } });
    act(() => native.emit("tb:find", { activeMatchOrdinal: 0, matches: 0, finalUpdate: true }));
    expect(screen.getByText("0/0")).toBeTruthy();
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.change(field, { target: { value: "" } });
    await flush();
    expect(native.callsOf("findInPage").map((c) => c.args)).toEqual([["x", true]]);
    expect(native.callsOf("findInPageStop")).toHaveLength(1);
    // Closing now has no native find left to end.
    act(() => void window.dispatchEvent(new Event("tb:close-find")));
    await flush();
    expect(native.callsOf("findInPageStop")).toHaveLength(1);
    act(() => void window.dispatchEvent(new Event("tb:open-find")));
    await flush();
    fireEvent.change(screen.getByRole("textbox", { name: "Find in page" }), { target: { value: "y" } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Find in page" }), { key: "Enter", shiftKey: true });
    await flush();
    expect(native.callsOf("findInPagePrev")).toHaveLength(1);
    expect(native.callsOf("findInPage").map((c) => c.args)).toEqual([["x", true], ["y", true]]);
  });

  it("steps only on Enter in its own field, and shows no counter once the field is emptied", async () => {
    load(workspace());
    render(
      <>
        <button type="button">Elsewhere</button>
        <FindBar />
      </>,
    );
    act(() => void window.dispatchEvent(new Event("tb:open-find")));
    await flush();
    const field = screen.getByRole("textbox", { name: "Find in page" });
    fireEvent.change(field, { target: { value: "needle" } });
    act(() => native.emit("tb:find", { activeMatchOrdinal: 1, matches: 3, finalUpdate: true }));
    expect(screen.getByText("1/3")).toBeTruthy();

    // Enter on another control keeps its default and steps nothing.
    expect(fireEvent.keyDown(screen.getByRole("button", { name: "Elsewhere" }), { key: "Enter" })).toBe(true);
    await flush();
    expect(native.callsOf("findInPageNext")).toEqual([]);
    expect(fireEvent.keyDown(field, { key: "Enter" })).toBe(false);
    await flush();
    expect(native.callsOf("findInPageNext")).toHaveLength(1);

    fireEvent.change(field, { target: { value: "" } });
    await flush();
    expect(screen.queryByText("1/3")).toBeNull();
    // A late answer for the old text does not bring a counter back.
    act(() => native.emit("tb:find", { activeMatchOrdinal: 1, matches: 3, finalUpdate: true }));
    expect(screen.queryByText("1/3")).toBeNull();
  });

  it("repeats the opening focus later only while no one else took it", async () => {
    load(workspace());
    render(
      <>
        <input aria-label="Elsewhere" />
        <FindBar />
      </>,
    );
    const open = async () => {
      act(() => void window.dispatchEvent(new Event("tb:open-find")));
      await flush();
      return screen.getByRole("textbox", { name: "Find in page" }) as HTMLInputElement;
    };
    const late = () => act(() => vi.advanceTimersByTimeAsync(120));
    const elsewhere = screen.getByRole("textbox", { name: "Elsewhere" });

    // The user moved on to another field: it keeps the focus.
    let field = await open();
    expect(document.activeElement).toBe(field);
    act(() => elsewhere.focus());
    await late();
    expect(document.activeElement).toBe(elsewhere);

    // Typing in the field meanwhile: the late attempt does not select the typed text again.
    field = await open();
    fireEvent.change(field, { target: { value: "ne" } });
    field.setSelectionRange(2, 2);
    await late();
    expect([document.activeElement, field.selectionStart, field.selectionEnd]).toEqual([field, 2, 2]);

    // The focus went nowhere in the shell: the late attempt brings it to the field.
    field = await open();
    act(() => field.blur());
    await late();
    expect(document.activeElement).toBe(field);
  });
});

describe("split view", () => {
  it("draws no divider in single mode and clamps a drag to a quarter", async () => {
    const ws = workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })], activeTabId: "a", splitTabId: "b" });
    load(ws, { splitMode: "single" });
    const { rerender, container } = render(
      <div>
        <SplitDivider />
      </div>,
    );
    expect(container.querySelector("[data-split-divider]")).toBeNull();
    act(() => shellStore.getState().setState(appState([ws], { splitMode: "horizontal" })));
    rerender(
      <div>
        <SplitDivider />
      </div>,
    );
    const divider = container.querySelector("[data-split-divider]")!;
    (divider.parentElement as HTMLElement).getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 500 }) as DOMRect;
    fireEvent.mouseDown(divider, { button: 0, clientX: 500 });
    fireEvent.mouseMove(window, { clientX: 100 });
    fireEvent.mouseMove(window, { clientX: 900 });
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientX: 600 });
    await flush();
    expect(native.callsOf("setSplitRatio").map((c) => c.args)).toEqual([
      ["ws_1", 0.25],
      ["ws_1", 0.75],
    ]);
  });

  it("makes the dragged tab the first pane for Split left and the partner for Split right", async () => {
    const ws = workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })], activeTabId: "a" });
    await dropIntoSplit(ws, "b", "left");
    await dropIntoSplit(ws, "b", "right");
    native.answer("switchTab", () => {
      throw "gone";
    });
    await dropIntoSplit(ws, "b", "left");
    expect(native.calls.filter((c) => ["switchTab", "setSplitTab", "updateSettings"].includes(c.method)).map((c) => [c.method, ...c.args])).toEqual([
      ["switchTab", "ws_1", "b"],
      ["setSplitTab", "ws_1", "a"],
      ["updateSettings", { splitMode: "horizontal" }],
      ["setSplitTab", "ws_1", "b"],
      ["switchTab", "ws_1", "b"],
    ]);
  });
});

describe("bookmarks bar", () => {
  it("shows the hint line without bar bookmarks and goes to a bookmark in the current tab", async () => {
    load(workspace());
    const { container } = render(<BookmarksBar />);
    expect(container.textContent).toContain("No bookmarks in this workspace yet. Open a website and press Ctrl+D to add it here.");
    act(() =>
      shellStore.getState().setBookmarks([
        { id: "1", workspaceId: null, title: "<b>Docs</b>", url: "https://docs.example/", folder: null, showOnBar: true, createdAt: 0, readLater: false, readAt: null },
      ]),
    );
    const button = screen.getByRole("button", { name: "<b>Docs</b>" });
    expect(container.querySelector("b")).toBeNull();
    fireEvent.click(button);
    await flush();
    expect(native.callsOf("navGo").map((c) => c.args)).toEqual([["https://docs.example/"]]);
  });
});

describe("rail slide", () => {
  it.each([
    [false, 1],
    [true, 0],
  ])("with reduced motion %s, expanding the rail ends %i slide", async (reduced, ends) => {
    const media = vi.fn((q: string) => ({ matches: reduced && q === "(prefers-reduced-motion: reduce)" }));
    vi.stubGlobal("matchMedia", media);
    const slideEnds = vi.fn();
    window.addEventListener("tb:slide-end", slideEnds);
    try {
      load(workspace());
      render(<ActivityBar />);
      act(() => shellStore.getState().setState(appState([workspace()], { tabRailExpanded: true })));
      const bar = document.querySelector<HTMLElement>("[data-activity-bar]")!;
      expect(bar.style.width).toBe("240px");
      expect(bar.style.transition).toBe(reduced ? "" : "width 200ms cubic-bezier(0.2, 0, 0, 1)");
      await act(() => vi.advanceTimersByTimeAsync(300));
      expect(slideEnds).toHaveBeenCalledTimes(ends);
      expect(bar.style.transition).toBe("");
    } finally {
      window.removeEventListener("tb:slide-end", slideEnds);
      vi.unstubAllGlobals();
    }
  });
});

describe("sidebar panel", () => {
  it("lists grouped tabs (pinned ones too) and moves a tab dropped on a group header into it", async () => {
    const { TabsPanel } = await import("../src/views/SidebarPanel");
    const ws = workspace({
      tabs: [tab({ id: "lonePin", pinned: true }), tab({ id: "gp", pinned: true, groupId: "g" }), tab({ id: "x" })],
      groups: [{ id: "g", workspaceId: "ws_1", name: "G", color: "#06b6d4", collapsed: false }],
    });
    load(ws);
    render(<TabsPanel />);
    expect([...document.querySelectorAll("[data-panel-tab]")].map((e) => e.getAttribute("data-tab-id"))).toEqual(["gp", "x"]);
    expect(document.querySelector('[data-tab-id="gp"] [aria-label=Pinned]')).not.toBeNull();
    const dataTransfer = { setData: () => {}, getData: () => "", effectAllowed: "", dropEffect: "" };
    fireEvent.dragStart(document.querySelector('[data-tab-id="x"]')!, { dataTransfer });
    const header = screen.getByRole("button", { name: "Group G, 1 tabs" });
    fireEvent.dragOver(header, { dataTransfer });
    fireEvent.drop(header, { dataTransfer });
    await flush();
    expect(native.callsOf("moveTab").map((c) => c.args)).toEqual([["ws_1", "x", { groupId: "g" }]]);
  });

  it("keeps its tab menu open on a click of a heading, and closes it on a click of the panel", async () => {
    const { SidebarPanel } = await import("../src/views/SidebarPanel");
    load(workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })] }), { sidebarCollapsed: false, activePanel: "tabs" });
    render(<SidebarPanel />);
    fireEvent.contextMenu(document.querySelector('[data-panel-tab][data-tab-id="b"]')!);
    await flush();
    fireEvent.click(screen.getByText("Close tabs"));
    await flush();
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.click(screen.getByRole("complementary", { name: "Sidebar" }));
    await flush();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("keeps the delete button of the only listed workspace disabled, an incognito one unlisted", async () => {
    const { SidebarMenu } = await import("../src/views/SidebarPanel");
    loadStore(appState([workspace({ id: "a", name: "Solo" }), workspace({ id: "i", name: "Private", incognito: true })]));
    render(<SidebarMenu />);
    expect(document.querySelectorAll("[data-workspace-row]")).toHaveLength(1);
    expect((screen.getByRole("button", { name: "Delete workspace" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getAllByText("No completed downloads")).toHaveLength(2);
  });
});
