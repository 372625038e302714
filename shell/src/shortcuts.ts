import { api, quietly } from "./shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "./pageEvents";
import type { KeyCombo, Tab } from "./bridge/types";
import { openInternalPage } from "./internalPages";
import { activeTab, activeWorkspace, setting, shellStore } from "./store/shellStore";

export type KeySource = "shell" | "page";

const EDITING_KEYS = new Set(["a", "c", "v", "x", "z", "y", "Backspace", "Delete", "ArrowLeft", "ArrowRight", "Home", "End"]);

function normalKey(key: string): string {
  return key.length === 1 ? key.toLowerCase() : key;
}

/** "ctrl+shift+alt+key", modifiers in that order; the key lower-cased when it is one character. */
export function comboId(c: KeyCombo): string {
  return `${c.ctrl ? "ctrl+" : ""}${c.shift ? "shift+" : ""}${c.alt ? "alt+" : ""}${normalKey(c.key)}`;
}

/** Editing keys of a text field stay with the field. */
export function isTextEditingKey(e: KeyboardEvent): boolean {
  const t = e.target;
  const editable =
    t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement || (t instanceof HTMLElement && t.isContentEditable);
  return editable && (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && EDITING_KEYS.has(normalKey(e.key));
}

export function focusOmnibox(): void {
  const el = document.getElementById("omnibox");
  if (!el) return;
  el.focus();
  if (el instanceof HTMLInputElement) el.select();
}

export function cycleTab(step: 1 | -1): void {
  const ws = activeWorkspace(shellStore.getState());
  if (!ws || ws.tabs.length === 0) return;
  const n = ws.tabs.length;
  const i = ws.tabs.findIndex((t) => t.id === ws.activeTabId);
  const next = ws.tabs[(((i + step) % n) + n) % n];
  if (next) quietly(api().switchTab(ws.id, next.id), "switchTab");
}

export function moveFocusedTab(step: 1 | -1): void {
  const s = shellStore.getState();
  const ws = activeWorkspace(s);
  const tab = activeTab(s);
  if (!ws || !tab) return;
  const i = ws.tabs.findIndex((t) => t.id === tab.id);
  const target = i + step;
  if (i < 0 || target < 0 || target >= ws.tabs.length) return;
  const before = step < 0 ? ws.tabs[target] : ws.tabs[target + 1];
  quietly(api().moveTab(ws.id, tab.id, before ? { beforeTabId: before.id } : {}), "moveTab");
}

const isWebPage = (t: Tab) => t.url.startsWith("http:") || t.url.startsWith("https:");

function bookmark(workspaceId: string, t: Tab): void {
  quietly(api().addBookmark({ workspaceId, title: t.title || t.url, url: t.url }), "addBookmark");
}

type Action = (source: KeySource) => void;

function withWorkspace(run: (wsId: string) => void): Action {
  return () => {
    const ws = activeWorkspace(shellStore.getState());
    if (ws) run(ws.id);
  };
}

function switchToPosition(pick: (tabs: Tab[]) => Tab | undefined): Action {
  return () => {
    const ws = activeWorkspace(shellStore.getState());
    const t = ws && pick(ws.tabs);
    if (ws && t) quietly(api().switchTab(ws.id, t.id), "switchTab");
  };
}

const call = (name: string, run: () => Promise<unknown>): Action => () => quietly(run(), name);
const page = (name: string): Action => () => quietly(openInternalPage(name), `opening ${name}`);

interface Command {
  /** Combination ids; the first is the one menus and the palette show. */
  keys: readonly [string, ...string[]];
  run: Action;
}

const closeActiveTab: Action = () => {
  const s = shellStore.getState();
  const ws = activeWorkspace(s);
  const tab = activeTab(s);
  if (ws && tab) quietly(api().closeTab(ws.id, tab.id), "closeTab");
};

const newTab = withWorkspace((workspaceId) => quietly(api().createTab({ workspaceId }), "createTab"));

const atPosition = (n: number): Command => ({ keys: [`ctrl+${n}`], run: switchToPosition((tabs) => tabs[n - 1]) });

/**
 * The shell's commands and their keys, in the order the keys are tried. The
 * key handler, the menus' hints and the palette's hints all read this one table.
 */
const COMMANDS = {
  newTab: { keys: ["ctrl+t"], run: newTab },
  newWindow: { keys: ["ctrl+n"], run: newTab },
  reopenClosedTab: {
    keys: ["ctrl+shift+t"],
    run: () => quietly(api().reopenClosedTab(activeWorkspace(shellStore.getState())?.id ?? null), "reopenClosedTab"),
  },
  incognitoWindow: { keys: ["ctrl+shift+n"], run: call("openIncognitoWindow", () => api().openIncognitoWindow()) },
  closeTab: { keys: ["ctrl+w", "ctrl+F4", "ctrl+shift+w"], run: closeActiveTab },
  tab1: atPosition(1),
  tab2: atPosition(2),
  tab3: atPosition(3),
  tab4: atPosition(4),
  tab5: atPosition(5),
  tab6: atPosition(6),
  tab7: atPosition(7),
  tab8: atPosition(8),
  lastTab: { keys: ["ctrl+9"], run: switchToPosition((tabs) => tabs[tabs.length - 1]) },
  nextTab: { keys: ["ctrl+Tab", "ctrl+PageDown"], run: () => cycleTab(1) },
  previousTab: { keys: ["ctrl+shift+Tab", "ctrl+PageUp"], run: () => cycleTab(-1) },
  moveTabLeft: { keys: ["ctrl+shift+PageUp"], run: () => moveFocusedTab(-1) },
  moveTabRight: { keys: ["ctrl+shift+PageDown"], run: () => moveFocusedTab(1) },
  minimizeWindow: { keys: ["alt+m"], run: () => api().minimizeWindow() },
  maximizeWindow: { keys: ["alt+x"], run: () => api().maximizeWindow() },
  closeWindow: { keys: ["alt+q"], run: () => api().closeWindow() },
  back: { keys: ["alt+ArrowLeft"], run: call("navBack", () => api().navBack()) },
  forward: { keys: ["alt+ArrowRight"], run: call("navForward", () => api().navForward()) },
  home: {
    keys: ["alt+Home"],
    run: () => {
      const home = setting(shellStore.getState(), "homePage");
      quietly(api().navGo(home || "about:tbrowser"), "navGo");
    },
  },
  reload: { keys: ["ctrl+r", "F5"], run: call("reloadTab", () => api().reloadTab()) },
  hardReload: { keys: ["ctrl+shift+r", "shift+F5", "ctrl+F5"], run: call("hardReload", () => api().hardReload()) },
  focusAddress: { keys: ["ctrl+l", "ctrl+e", "alt+d", "F6"], run: focusOmnibox },
  find: { keys: ["ctrl+f"], run: () => dispatchPageEvent(PAGE_EVENTS.openFind) },
  findNext: { keys: ["ctrl+g", "F3"], run: () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: true }) },
  findPrevious: { keys: ["ctrl+shift+g", "shift+F3"], run: () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: false }) },
  bookmarkTab: {
    keys: ["ctrl+d"],
    run: () => {
      const s = shellStore.getState();
      const ws = activeWorkspace(s);
      const tab = activeTab(s);
      if (ws && tab && isWebPage(tab)) bookmark(ws.id, tab);
    },
  },
  bookmarkAllTabs: {
    keys: ["ctrl+shift+d"],
    run: () => {
      const ws = activeWorkspace(shellStore.getState());
      if (ws) for (const t of ws.tabs.filter(isWebPage)) bookmark(ws.id, t);
    },
  },
  toggleBookmarksBar: {
    keys: ["ctrl+shift+b"],
    run: () => {
      const shown = setting(shellStore.getState(), "showBookmarksBar");
      quietly(api().updateSettings({ showBookmarksBar: !shown }), "updateSettings");
    },
  },
  bookmarks: { keys: ["ctrl+shift+o"], run: page("bookmarks") },
  history: { keys: ["ctrl+h"], run: page("history") },
  downloads: { keys: ["ctrl+j"], run: page("downloads") },
  settings: { keys: ["ctrl+,"], run: page("settings") },
  clearData: { keys: ["ctrl+shift+Delete"], run: () => dispatchPageEvent(PAGE_EVENTS.clearData) },
  commandPalette: {
    keys: ["ctrl+k", "ctrl+shift+a"],
    run: () => {
      const s = shellStore.getState();
      s.setShowCommandPalette(!s.showCommandPalette);
    },
  },
  print: { keys: ["ctrl+p"], run: call("printPage", () => api().printPage()) },
  savePage: { keys: ["ctrl+s"], run: call("savePage", () => api().savePage()) },
  viewSource: { keys: ["ctrl+u"], run: call("viewSource", () => api().viewSource()) },
  devTools: { keys: ["ctrl+shift+i", "F12"], run: call("toggleDevTools", () => api().toggleDevTools()) },
  // "+" is Shift with "=" on many layouts.
  zoomIn: { keys: ["ctrl+=", "ctrl++", "ctrl+shift+=", "ctrl+shift++"], run: call("zoomPage", () => api().zoomPage(1)) },
  zoomOut: { keys: ["ctrl+-"], run: call("zoomPage", () => api().zoomPage(-1)) },
  zoomReset: { keys: ["ctrl+0"], run: call("zoomPage", () => api().zoomPage(0)) },
  fullScreen: { keys: ["F11"], run: () => api().toggleFullscreen() },
} satisfies Record<string, Command>;

export type CommandName = keyof typeof COMMANDS;

export const COMMAND_NAMES = Object.keys(COMMANDS) as CommandName[];

const TABLE = new Map<string, Action>();
for (const { keys, run } of Object.values(COMMANDS) as Command[]) for (const k of keys) if (!TABLE.has(k)) TABLE.set(k, run);

const KEY_NAMES: Readonly<Record<string, string>> = { Delete: "Del", "-": "\u2212" };

/** A combination id as people read it: "ctrl+shift+Delete" is "Ctrl+Shift+Del". */
export function comboText(id: string): string {
  let rest = id;
  let text = "";
  for (const [prefix, name] of [["ctrl+", "Ctrl+"], ["shift+", "Shift+"], ["alt+", "Alt+"]] as const) {
    if (rest.startsWith(prefix) && rest.length > prefix.length) {
      text += name;
      rest = rest.slice(prefix.length);
    }
  }
  return text + (KEY_NAMES[rest] ?? (rest.length === 1 ? rest.toUpperCase() : rest));
}

/** The key a menu or the palette shows beside a command: always one the key handler takes. */
export function keyHint(name: CommandName): string {
  return comboText(COMMANDS[name].keys[0]);
}

/** Every combination the table takes, for tests and for the boost key recorder. */
export const SHELL_COMBOS: readonly string[] = [...TABLE.keys()];

function escape(source: KeySource): void {
  // Focus in the page keeps the key from the shell's own listeners: the open popovers close here.
  if (source === "page") dispatchPageEvent(PAGE_EVENTS.closeMenus);
  const s = shellStore.getState();
  if (s.showCommandPalette || s.showWorkspaceForm) {
    s.setShowCommandPalette(false);
    s.setShowWorkspaceForm(null);
  } else if (setting(s, "sidebarCollapsed") !== true && source === "shell") {
    quietly(api().updateSettings({ sidebarCollapsed: true }), "updateSettings");
  } else if (activeTab(s)?.loading) {
    quietly(api().navStop(), "navStop");
  }
  dispatchPageEvent(PAGE_EVENTS.closeFind);
}

/** Performs the shortcut of a key combination; true when it was taken. */
export function handleShellKey(combo: KeyCombo, source: KeySource): boolean {
  const id = comboId(combo);
  if (id === "Escape") {
    escape(source);
    return false;
  }
  const action = TABLE.get(id);
  if (!action) return false;
  action(source);
  return true;
}

const REPEATING = new Set(["Tab", "PageUp", "PageDown"]);

/** The page's key-down listener and the forwarded keys of web pages; returns the undo. */
export function attachShellKeys(target: Window = window): () => void {
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    if (e.repeat && !REPEATING.has(e.key)) return;
    if (isTextEditingKey(e)) return;
    const taken = handleShellKey(
      { key: e.key, ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey, alt: e.altKey },
      "shell",
    );
    if (taken) e.preventDefault();
  };
  target.addEventListener("keydown", onKeyDown);
  const stopForwarded = api().onKey((combo) => {
    handleShellKey(combo, "page");
  });
  return () => {
    target.removeEventListener("keydown", onKeyDown);
    stopForwarded();
  };
}
