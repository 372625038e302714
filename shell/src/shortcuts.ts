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

/** The table, in the order the rows are tried. */
const ROWS: ReadonlyArray<readonly [readonly string[], Action]> = [
  [["ctrl+t", "ctrl+n"], withWorkspace((workspaceId) => quietly(api().createTab({ workspaceId }), "createTab"))],
  [["ctrl+shift+t"], () => quietly(api().reopenClosedTab(activeWorkspace(shellStore.getState())?.id ?? null), "reopenClosedTab")],
  [["ctrl+shift+n"], call("openIncognitoWindow", () => api().openIncognitoWindow())],
  [
    ["ctrl+w", "ctrl+F4", "ctrl+shift+w"],
    () => {
      const s = shellStore.getState();
      const ws = activeWorkspace(s);
      const tab = activeTab(s);
      if (ws && tab) quietly(api().closeTab(ws.id, tab.id), "closeTab");
    },
  ],
  ...[1, 2, 3, 4, 5, 6, 7, 8].map(
    (n) => [[`ctrl+${n}`], switchToPosition((tabs) => tabs[n - 1])] as const,
  ),
  [["ctrl+9"], switchToPosition((tabs) => tabs[tabs.length - 1])],
  [["ctrl+Tab", "ctrl+PageDown"], () => cycleTab(1)],
  [["ctrl+shift+Tab", "ctrl+PageUp"], () => cycleTab(-1)],
  [["ctrl+shift+PageUp"], () => moveFocusedTab(-1)],
  [["ctrl+shift+PageDown"], () => moveFocusedTab(1)],
  [["alt+m"], () => api().minimizeWindow()],
  [["alt+x"], () => api().maximizeWindow()],
  [["alt+q"], () => api().closeWindow()],
  [["alt+ArrowLeft"], call("navBack", () => api().navBack())],
  [["alt+ArrowRight"], call("navForward", () => api().navForward())],
  [
    ["alt+Home"],
    () => {
      const home = setting(shellStore.getState(), "homePage");
      quietly(api().navGo(home || "about:tbrowser"), "navGo");
    },
  ],
  [["ctrl+r", "F5"], call("reloadTab", () => api().reloadTab())],
  [["ctrl+shift+r", "shift+F5", "ctrl+F5"], call("hardReload", () => api().hardReload())],
  [["ctrl+l", "ctrl+e", "alt+d", "F6"], focusOmnibox],
  [["ctrl+f"], () => dispatchPageEvent(PAGE_EVENTS.openFind)],
  [["F3", "ctrl+g"], () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: true })],
  [["shift+F3", "ctrl+shift+g"], () => dispatchPageEvent(PAGE_EVENTS.findStep, { forward: false })],
  [
    ["ctrl+d"],
    () => {
      const s = shellStore.getState();
      const ws = activeWorkspace(s);
      const tab = activeTab(s);
      if (ws && tab && isWebPage(tab)) bookmark(ws.id, tab);
    },
  ],
  [
    ["ctrl+shift+d"],
    () => {
      const ws = activeWorkspace(shellStore.getState());
      if (ws) for (const t of ws.tabs.filter(isWebPage)) bookmark(ws.id, t);
    },
  ],
  [
    ["ctrl+shift+b"],
    () => {
      const shown = setting(shellStore.getState(), "showBookmarksBar");
      quietly(api().updateSettings({ showBookmarksBar: !shown }), "updateSettings");
    },
  ],
  [["ctrl+shift+o"], page("bookmarks")],
  [["ctrl+h"], page("history")],
  [["ctrl+j"], page("downloads")],
  [["ctrl+,"], page("settings")],
  [["ctrl+shift+Delete"], () => dispatchPageEvent(PAGE_EVENTS.clearData)],
  [
    ["ctrl+k", "ctrl+shift+a"],
    () => {
      const s = shellStore.getState();
      s.setShowCommandPalette(!s.showCommandPalette);
    },
  ],
  [["ctrl+p"], call("printPage", () => api().printPage())],
  [["ctrl+s"], call("savePage", () => api().savePage())],
  [["ctrl+u"], call("viewSource", () => api().viewSource())],
  [["F12", "ctrl+shift+i"], call("toggleDevTools", () => api().toggleDevTools())],
  // The keys the app menu's zoom row names; "+" is Shift with "=" on many layouts.
  [["ctrl+=", "ctrl++", "ctrl+shift+=", "ctrl+shift++"], call("zoomPage", () => api().zoomPage(1))],
  [["ctrl+-"], call("zoomPage", () => api().zoomPage(-1))],
  [["ctrl+0"], call("zoomPage", () => api().zoomPage(0))],
  [["F11"], () => api().toggleFullscreen()],
];

const TABLE = new Map<string, Action>();
for (const [keys, action] of ROWS) for (const k of keys) if (!TABLE.has(k)) TABLE.set(k, action);

/** Every combination the table takes, for tests and for the boost key recorder. */
export const SHELL_COMBOS: readonly string[] = [...TABLE.keys()];

function escape(source: KeySource): void {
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
