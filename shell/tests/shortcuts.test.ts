import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KeyCombo } from "../src/bridge/types";
import { attachShellKeys, COMMAND_NAMES, handleShellKey, isTextEditingKey, keyHint } from "../src/shortcuts";
import { shellStore } from "../src/store/shellStore";
import { appState, fakeNative, loadStore, tab, workspace } from "./fakeNative";

const ok = () => null;
let native: ReturnType<typeof fakeNative>;
let pageEvents: Array<[string, unknown]>;
const listeners: Array<[string, EventListener]> = [];

function combo(text: string): KeyCombo {
  const parts = text.split("+");
  const key = parts.pop()!;
  return { key: key === "Plus" ? "+" : key, ctrl: parts.includes("Ctrl"), shift: parts.includes("Shift"), alt: parts.includes("Alt") };
}

const A = tab({ id: "A", url: "https://a.example/", title: "A page" });
const B = tab({ id: "B", url: "tarnix://history", title: "History" });
const C = tab({ id: "C", url: "http://c.example/", title: "" });

beforeEach(() => {
  native = fakeNative(
    Object.fromEntries(
      ["createTab", "reopenClosedTab", "openIncognitoWindow", "closeTab", "switchTab", "moveTab", "navBack", "navForward", "navGo", "reloadTab", "hardReload", "addBookmark", "updateSettings", "printPage", "savePage", "viewSource", "toggleDevTools", "navStop", "zoomPage"].map((m) => [m, ok]),
    ),
  );
  loadStore(appState([workspace({ tabs: [A, B, C], activeTabId: "A", focusedTabId: "A" })], { homePage: "", showBookmarksBar: false }));
  pageEvents = [];
  for (const name of ["tb:open-find", "tb:find-step", "tb:close-find", "tb:clear-data"]) {
    const l: EventListener = (e) => pageEvents.push([name, (e as CustomEvent).detail]);
    window.addEventListener(name, l);
    listeners.push([name, l]);
  }
});

afterEach(() => {
  for (const [name, l] of listeners.splice(0)) window.removeEventListener(name, l);
});

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("the shortcut table", () => {
  const bridge: Array<[string, Array<[string, unknown[]]>]> = [
    ["Ctrl+t", [["createTab", [{ workspaceId: "ws_1" }]]]],
    ["Ctrl+n", [["createTab", [{ workspaceId: "ws_1" }]]]],
    ["Ctrl+Shift+t", [["reopenClosedTab", ["ws_1"]]]],
    ["Ctrl+Shift+N", [["openIncognitoWindow", []]]],
    ["Ctrl+w", [["closeTab", ["ws_1", "A"]]]],
    ["Ctrl+F4", [["closeTab", ["ws_1", "A"]]]],
    ["Ctrl+Shift+w", [["closeTab", ["ws_1", "A"]]]],
    ["Ctrl+2", [["switchTab", ["ws_1", "B"]]]],
    ["Ctrl+9", [["switchTab", ["ws_1", "C"]]]],
    ["Ctrl+5", []],
    ["Ctrl+Tab", [["switchTab", ["ws_1", "B"]]]],
    ["Ctrl+PageDown", [["switchTab", ["ws_1", "B"]]]],
    ["Ctrl+Shift+Tab", [["switchTab", ["ws_1", "C"]]]],
    ["Ctrl+PageUp", [["switchTab", ["ws_1", "C"]]]],
    ["Ctrl+Shift+PageUp", []],
    ["Ctrl+Shift+PageDown", [["moveTab", ["ws_1", "A", { beforeTabId: "C" }]]]],
    ["Alt+ArrowLeft", [["navBack", []]]],
    ["Alt+ArrowRight", [["navForward", []]]],
    ["Alt+Home", [["navGo", ["about:tbrowser"]]]],
    ["Ctrl+r", [["reloadTab", []]]],
    ["F5", [["reloadTab", []]]],
    ["Ctrl+Shift+R", [["hardReload", []]]],
    ["Shift+F5", [["hardReload", []]]],
    ["Ctrl+F5", [["hardReload", []]]],
    ["Ctrl+d", [["addBookmark", [{ workspaceId: "ws_1", title: "A page", url: "https://a.example/" }]]]],
    [
      "Ctrl+Shift+d",
      [
        ["addBookmark", [{ workspaceId: "ws_1", title: "A page", url: "https://a.example/" }]],
        ["addBookmark", [{ workspaceId: "ws_1", title: "http://c.example/", url: "http://c.example/" }]],
      ],
    ],
    ["Ctrl+Shift+b", [["updateSettings", [{ showBookmarksBar: true }]]]],
    ["Ctrl+p", [["printPage", []]]],
    ["Ctrl+s", [["savePage", []]]],
    ["Ctrl+u", [["viewSource", []]]],
    ["F12", [["toggleDevTools", []]]],
    ["Ctrl+Shift+I", [["toggleDevTools", []]]],
    ["Ctrl+=", [["zoomPage", [1]]]],
    ["Ctrl+Plus", [["zoomPage", [1]]]],
    ["Ctrl+Shift+Plus", [["zoomPage", [1]]]],
    ["Ctrl+-", [["zoomPage", [-1]]]],
    ["Ctrl+0", [["zoomPage", [0]]]],
  ];
  it.each(bridge)("%s is taken and makes its bridge calls", async (keys, expected) => {
    expect(handleShellKey(combo(keys), "shell")).toBe(true);
    await flush();
    expect(native.calls.map((c) => [c.method, c.args])).toEqual(expected);
  });

  it.each([
    ["Alt+m", "minimize"],
    ["Alt+x", "toggleMaximize"],
    ["Alt+q", "close"],
    ["F11", "isFullscreen"],
  ])("%s runs the window operation %s", async (keys, op) => {
    expect(handleShellKey(combo(keys), "page")).toBe(true);
    await flush();
    expect(native.windowOps[0]).toBe(op);
  });

  it.each([
    ["Ctrl+f", "tb:open-find", null],
    ["F3", "tb:find-step", { forward: true }],
    ["Ctrl+g", "tb:find-step", { forward: true }],
    ["Shift+F3", "tb:find-step", { forward: false }],
    ["Ctrl+Shift+G", "tb:find-step", { forward: false }],
    ["Ctrl+Shift+Delete", "tb:clear-data", null],
  ])("%s dispatches %s", (keys, name, detail) => {
    expect(handleShellKey(combo(keys), "shell")).toBe(true);
    expect(pageEvents).toEqual([[name, detail]]);
  });

  it("Ctrl+K and Ctrl+Shift+A toggle the command palette", () => {
    handleShellKey(combo("Ctrl+k"), "page");
    expect(shellStore.getState().showCommandPalette).toBe(true);
    handleShellKey(combo("Ctrl+Shift+a"), "shell");
    expect(shellStore.getState().showCommandPalette).toBe(false);
  });

  it("Ctrl+L, Ctrl+E, Alt+D and F6 focus the address and select it", () => {
    const input = document.createElement("input");
    input.id = "omnibox";
    input.value = "https://a.example/";
    document.body.append(input);
    try {
      for (const keys of ["Ctrl+l", "Ctrl+e", "Alt+d", "F6"]) {
        input.blur();
        expect(handleShellKey(combo(keys), "page")).toBe(true);
        expect(document.activeElement).toBe(input);
        expect(input.selectionEnd! - input.selectionStart!).toBe(input.value.length);
      }
    } finally {
      input.remove();
    }
  });

  it("Ctrl+1 … Ctrl+8 switch to the tab at that place, from the page and from web pages", async () => {
    const tabs = Array.from({ length: 8 }, (_, i) => tab({ id: `t${i + 1}` }));
    loadStore(appState([workspace({ tabs, activeTabId: "t8", focusedTabId: "t8" })]));
    for (let n = 1; n <= 8; n++) expect(handleShellKey(combo(`Ctrl+${n}`), n % 2 ? "shell" : "page")).toBe(true);
    await flush();
    expect(native.calls.map((c) => c.args)).toEqual(tabs.map((t) => ["ws_1", t.id]));
  });

  it.each([
    ["Ctrl+Shift+O", "tarnix://bookmarks"],
    ["Ctrl+,", "tarnix://settings"],
  ])("%s opens %s", async (keys, url) => {
    // The new tab arrives with the answer, so the call's turn ends at once.
    native.answer("createTab", ([options]) => {
      const page = tab({ id: "t9", url: (options as { url: string }).url });
      loadStore(appState([workspace({ tabs: [A, C, page], activeTabId: "t9", focusedTabId: "t9" })]));
      return "t9";
    });
    loadStore(appState([workspace({ tabs: [A, C], activeTabId: "A", focusedTabId: "A" })]));
    expect(handleShellKey(combo(keys), "page")).toBe(true);
    await vi.waitFor(() => expect(native.calls).toHaveLength(1));
    expect(native.calls[0]).toEqual({ method: "createTab", args: [{ workspaceId: "ws_1", url, activate: true }] });
  });

  it("Ctrl+H and Ctrl+J open their pages through the internal-page rule", async () => {
    native.answer("createTab", () => "t9");
    expect(handleShellKey(combo("Ctrl+h"), "page")).toBe(true);
    expect(handleShellKey(combo("Ctrl+j"), "page")).toBe(true);
    await vi.waitFor(() => expect(native.methods()).toEqual(["switchTab", "createTab"]));
    expect(native.calls.map((c) => c.args)).toEqual([
      ["ws_1", "B"],
      [{ workspaceId: "ws_1", url: "tarnix://downloads", activate: true }],
    ]);
  });

  it("takes nothing else: other modifiers, Shift on a Ctrl key, unknown keys", () => {
    for (const keys of ["Ctrl+Alt+t", "Ctrl+Shift+c", "Ctrl+Shift+F", "q", "Alt+Shift+m", "Alt+0", "Ctrl+Alt+="]) {
      expect(handleShellKey(combo(keys), "shell")).toBe(false);
    }
    expect(native.calls).toEqual([]);
  });

  it("Ctrl+D on an internal page or a blank tab adds nothing", async () => {
    loadStore(appState([workspace({ tabs: [A, B], activeTabId: "B", focusedTabId: "B" })]));
    expect(handleShellKey(combo("Ctrl+d"), "shell")).toBe(true);
    loadStore(appState([workspace({ tabs: [tab({ id: "n", url: "about:blank" })], activeTabId: "n" })]));
    expect(handleShellKey(combo("Ctrl+d"), "shell")).toBe(true);
    await flush();
    expect(native.calls).toEqual([]);
  });

  it("cycles from the active tab, wrapping, and moves the focused tab", async () => {
    loadStore(appState([workspace({ tabs: [A, B, C], activeTabId: "C", focusedTabId: "C" })]));
    handleShellKey(combo("Ctrl+Tab"), "shell");
    handleShellKey(combo("Ctrl+Shift+PageDown"), "shell");
    handleShellKey(combo("Ctrl+Shift+PageUp"), "shell");
    loadStore(appState([workspace({ tabs: [A, B, C], activeTabId: "A", focusedTabId: "A" })]));
    handleShellKey(combo("Ctrl+Shift+Tab"), "shell");
    await flush();
    expect(native.calls.map((c) => [c.method, c.args])).toEqual([
      ["switchTab", ["ws_1", "A"]],
      ["moveTab", ["ws_1", "C", { beforeTabId: "B" }]],
      ["switchTab", ["ws_1", "C"]],
    ]);
  });

  it("moves the second-to-last tab to the end with an empty placement", async () => {
    loadStore(appState([workspace({ tabs: [A, B, C], activeTabId: "B", focusedTabId: "B" })]));
    handleShellKey(combo("Ctrl+Shift+PageDown"), "shell");
    await flush();
    expect(native.calls[0]!.args).toEqual(["ws_1", "B", {}]);
  });

  it("without a workspace, the rows that need one are still taken and do nothing", async () => {
    loadStore();
    for (const keys of ["Ctrl+t", "Ctrl+w", "Ctrl+1", "Ctrl+Tab", "Ctrl+d"]) expect(handleShellKey(combo(keys), "shell")).toBe(true);
    handleShellKey(combo("Ctrl+Shift+t"), "shell");
    await flush();
    expect(native.calls).toEqual([{ method: "reopenClosedTab", args: [null] }]);
  });
});

describe("Escape", () => {
  it("closes the palette and the form first, from a web page too", async () => {
    shellStore.getState().setShowCommandPalette(true);
    shellStore.getState().setShowWorkspaceForm({ mode: "create" });
    shellStore.setState({ state: { ...shellStore.getState().state, settings: { sidebarCollapsed: false } } });
    expect(handleShellKey(combo("Escape"), "page")).toBe(false);
    expect(shellStore.getState()).toMatchObject({ showCommandPalette: false, showWorkspaceForm: null });
    await flush();
    expect(native.calls).toEqual([]);
    expect(pageEvents).toEqual([["tb:close-find", null]]);
  });

  it("collapses an open sidebar only from the shell; else stops a loading tab", async () => {
    const loading = tab({ id: "L", loading: true });
    loadStore(appState([workspace({ tabs: [loading], activeTabId: "L" })], { sidebarCollapsed: false }));
    handleShellKey(combo("Escape"), "page");
    handleShellKey(combo("Escape"), "shell");
    await flush();
    expect(native.calls.map((c) => [c.method, c.args])).toEqual([
      ["navStop", []],
      ["updateSettings", [{ sidebarCollapsed: true }]],
    ]);
  });
});

describe("the page's key listener", () => {
  let detach: () => void;
  beforeEach(() => {
    detach = attachShellKeys(window);
  });
  afterEach(() => detach());

  const press = (target: EventTarget, init: KeyboardEventInit) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(e);
    return e;
  };

  it("takes a shortcut and suppresses its default; ignores repeats except for Tab and the page keys", async () => {
    expect(press(document.body, { key: "t", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press(document.body, { key: "t", metaKey: true, repeat: true }).defaultPrevented).toBe(false);
    expect(press(document.body, { key: "Tab", ctrlKey: true, repeat: true }).defaultPrevented).toBe(true);
    await flush();
    expect(native.methods()).toEqual(["createTab", "switchTab"]);
  });

  it("leaves editing keys to text fields and skips keys already handled", async () => {
    const input = document.createElement("input");
    document.body.append(input);
    try {
      expect(press(input, { key: "c", ctrlKey: true }).defaultPrevented).toBe(false);
      expect(press(input, { key: "ArrowLeft", ctrlKey: true }).defaultPrevented).toBe(false);
      // Shortcuts on editing keys: with Alt or Shift they are no editing keys and stay shortcuts.
      expect(press(input, { key: "ArrowLeft", altKey: true }).defaultPrevented).toBe(true);
      expect(press(input, { key: "Delete", ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(true);
      expect(press(input, { key: "t", ctrlKey: true }).defaultPrevented).toBe(true);
      const handled = new KeyboardEvent("keydown", { key: "w", ctrlKey: true, cancelable: true });
      handled.preventDefault();
      window.dispatchEvent(handled);
    } finally {
      input.remove();
    }
    await flush();
    expect(native.methods()).toEqual(["navBack", "createTab"]);
    expect(pageEvents).toEqual([["tb:clear-data", null]]);
  });

  it("handles keys forwarded from web pages as keys of a page", async () => {
    native.emit("tb:key", { key: "w", ctrl: true, shift: false, alt: false });
    await flush();
    expect(native.calls).toEqual([{ method: "closeTab", args: ["ws_1", "A"] }]);
    // Escape in a web page never collapses the sidebar; pressed in the shell it does.
    loadStore(appState([workspace({ tabs: [A], activeTabId: "A" })], { sidebarCollapsed: false }));
    native.emit("tb:key", { key: "Escape", ctrl: false, shift: false, alt: false });
    await flush();
    expect(native.calls).toHaveLength(1);
    press(document.body, { key: "Escape" });
    await flush();
    expect(native.calls.at(-1)).toEqual({ method: "updateSettings", args: [{ sidebarCollapsed: true }] });
  });

  it.each([
    [{ key: "c", ctrlKey: true }, true],
    [{ key: "C", ctrlKey: true }, true],
    [{ key: "Backspace", metaKey: true }, true],
    [{ key: "c", ctrlKey: true, shiftKey: true }, false],
    [{ key: "c" }, false],
    [{ key: "t", ctrlKey: true }, false],
  ])("isTextEditingKey in a field for %j is %j", (init, expected) => {
    const area = document.createElement("textarea");
    document.body.append(area);
    let seen: boolean | null = null;
    area.addEventListener("keydown", (e) => (seen = isTextEditingKey(e)));
    area.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, ...init }));
    area.remove();
    expect(seen).toBe(expected);
  });
});

describe("the command registry", () => {
  // A hint read back as the key a person would press.
  const pressed = (hint: string) => combo(hint.replace(/Del$/, "Delete").replace(/\u2212$/, "-"));

  it("shows beside every command a key that the key handler takes", () => {
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const untaken = COMMAND_NAMES.filter((name) => !handleShellKey(pressed(keyHint(name)), "shell"));
    expect(untaken).toEqual([]);
    expect(COMMAND_NAMES.map(keyHint)).toEqual(expect.arrayContaining(["Ctrl+T", "Ctrl+Shift+Del", "Ctrl+\u2212", "Ctrl+,", "Ctrl+Shift+I"]));
  });
});
