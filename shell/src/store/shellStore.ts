import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import type {
  AppState,
  Bookmark,
  DownloadItem,
  HistoryEntry,
  SettingKey,
  Settings,
  ShieldStats,
  Tab,
  TabEvent,
  Workspace,
} from "../bridge/types";

/** The settings the page assumes until the first snapshot arrives. */
export const PAGE_DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  theme: "dark",
  homePage: "about:tbrowser",
  downloadsPath: "",
  searchEngine: "duckduckgo",
  memorySaverEnabled: true,
  memorySaverMinutes: 30,
  sidebarCollapsed: true,
  activePanel: "tabs",
  splitMode: "single",
  aiProvider: "none",
  aiEndpoint: "",
  aiApiKey: "",
  aiModel: "gpt-4o-mini",
  layoutMode: "sidebar",
  showBookmarksBar: false,
  activityBarHidden: false,
  firstLaunchSeen: false,
  restoreSessionOnStartup: true,
  adBlockerEnabled: true,
  blockPopups: true,
  videoAutoplayMode: "block",
  videoSiteBlockMode: "presets",
  videoBlockPresets: { facebook: true, instagram: false, tiktok: false, youtube: false, x: false },
  videoBlockCustomHosts: [],
  videoBlockAggressive: true,
  showExtendedTabMenu: false,
  sponsorBlockEnabled: true,
  sponsorBlockCategories: ["sponsor", "intro", "outro", "interaction", "selfpromo", "music_offtopic"],
  archiveEnabled: false,
  archiveMinutes: 60,
  deAmpEnabled: false,
  httpsOnlyMode: false,
  blockThirdPartyCookiesDefault: false,
  updateAutoCheck: true,
  updateLastCheckedAt: 0,
  reader: { theme: "sepia", font: "serif", fontScale: 1 },
});

export const WORKSPACE_COLORS = [
  "#7c5cff",
  "#ff6b6b",
  "#22c55e",
  "#f59e0b",
  "#06b6d4",
  "#ec4899",
  "#a78bfa",
  "#10b981",
  "#f472b6",
  "#38bdf8",
] as const;

export const ZERO_SHIELD_STATS: Readonly<ShieldStats> = Object.freeze({
  videosBlocked: 0,
  scriptsBlocked: 0,
  httpsUpgrades: 0,
  thirdPartyCookiesBlocked: 0,
});

export function blockedCount(stats: ShieldStats, withScripts = false): number {
  return (
    stats.videosBlocked +
    stats.thirdPartyCookiesBlocked +
    stats.httpsUpgrades +
    (withScripts ? stats.scriptsBlocked : 0)
  );
}

export function isSplitActive(ws: Pick<Workspace, "splitTabId" | "activeTabId">): boolean {
  return !!ws.splitTabId && ws.splitTabId !== ws.activeTabId;
}

export type WorkspaceFormRequest = { mode: "create" } | { mode: "edit"; workspace: Workspace };

export interface ReaderFields {
  readerOpen: boolean;
  readerArticle: unknown;
  readerLoading: boolean;
  readerError: string | null;
}

export interface ShellFields extends ReaderFields {
  state: AppState;
  tabFocusOverride: Readonly<Record<string, string>>;
  bookmarks: Bookmark[];
  history: HistoryEntry[];
  downloads: DownloadItem[];
  showWelcome: boolean;
  showCommandPalette: boolean;
  showWorkspaceForm: WorkspaceFormRequest | null;
  shellOverlayCount: number;
  showShieldPopup: boolean;
}

export interface ShellActions {
  setState(snapshot: AppState): void;
  setTabFocus(workspaceId: string, tabId: string): void;
  setBookmarks(list: Bookmark[]): void;
  setHistory(list: HistoryEntry[]): void;
  setDownloads(list: DownloadItem[]): void;
  upsertDownload(item: DownloadItem): void;
  applyTabEvent(event: TabEvent): void;
  setShowWelcome(on: boolean): void;
  setShowCommandPalette(on: boolean): void;
  setShowShieldPopup(on: boolean): void;
  setShowWorkspaceForm(request: WorkspaceFormRequest | null): void;
  incShellOverlay(): void;
  decShellOverlay(): void;
  setReader(partial: Partial<{ [K in keyof ReaderFields]: ReaderFields[K] | null }>): void;
  closeReader(): void;
}

export type ShellStore = ShellFields & ShellActions;

export function initialFields(): ShellFields {
  return {
    state: { workspaces: [], activeWorkspaceId: null, settings: PAGE_DEFAULT_SETTINGS, boosts: [] },
    tabFocusOverride: {},
    bookmarks: [],
    history: [],
    downloads: [],
    showWelcome: false,
    showCommandPalette: false,
    showWorkspaceForm: null,
    readerOpen: false,
    readerArticle: null,
    readerLoading: false,
    readerError: null,
    shellOverlayCount: 0,
    showShieldPopup: false,
  };
}

/** Decides each workspace's focused tab: the page's own rule for split view. */
export function mergeFocusedTabs(
  next: Workspace[],
  previous: Workspace[],
  overrides: Readonly<Record<string, string>>,
): Workspace[] {
  return next.map((ws) => {
    let focused: string | null;
    if (!isSplitActive(ws)) {
      focused = ws.activeTabId;
    } else {
      focused = ws.focusedTabId !== null ? ws.focusedTabId : (overrides[ws.id] ?? null);
      if (focused === null || focused === "") {
        const before = previous.find((p) => p.id === ws.id);
        focused = before?.focusedTabId ?? ws.activeTabId;
      }
    }
    return focused === ws.focusedTabId ? ws : { ...ws, focusedTabId: focused };
  });
}

function tabWithEvent(tab: Tab, e: TabEvent): Tab | null {
  switch (e.kind) {
    case "url":
      return {
        ...tab,
        url: e.url ?? tab.url,
        canGoBack: e.canGoBack ?? tab.canGoBack,
        canGoForward: e.canGoForward ?? tab.canGoForward,
        title: e.title != null ? e.title : tab.title,
      };
    case "title":
      return { ...tab, title: e.title ?? "" };
    case "favicon":
      return { ...tab, favicon: e.favicon ?? null };
    case "loading":
      return { ...tab, loading: e.loading === true };
    case "sleep":
      return { ...tab, asleep: e.asleep === true };
    default:
      return null;
  }
}

/** The state with one tab updated from a tab event; the same object when nothing applies. */
export function stateWithTabEvent(state: AppState, e: TabEvent): AppState {
  const wsIndex = state.workspaces.findIndex((w) => w.id === e.workspaceId);
  const ws = state.workspaces[wsIndex];
  if (!ws) return state;
  const tabIndex = ws.tabs.findIndex((t) => t.id === e.tabId);
  const tab = ws.tabs[tabIndex];
  if (!tab) return state;
  const updated = tabWithEvent(tab, e);
  if (!updated) return state;
  const tabs = ws.tabs.slice();
  tabs[tabIndex] = updated;
  const workspaces = state.workspaces.slice();
  workspaces[wsIndex] = { ...ws, tabs };
  return { ...state, workspaces };
}

export function createShellStore() {
  return createStore<ShellStore>()((set) => ({
    ...initialFields(),
    setState: (snapshot) =>
      set((s) => {
        const overrides = { ...s.tabFocusOverride };
        for (const ws of snapshot.workspaces) {
          if (overrides[ws.id] !== undefined && ws.focusedTabId === overrides[ws.id]) delete overrides[ws.id];
        }
        const workspaces = mergeFocusedTabs(snapshot.workspaces, s.state.workspaces, overrides);
        return { state: { ...snapshot, workspaces }, tabFocusOverride: overrides };
      }),
    setTabFocus: (workspaceId, tabId) =>
      set((s) => ({
        tabFocusOverride: { ...s.tabFocusOverride, [workspaceId]: tabId },
        state: {
          ...s.state,
          workspaces: s.state.workspaces.map((w) => (w.id === workspaceId ? { ...w, focusedTabId: tabId } : w)),
        },
      })),
    setBookmarks: (bookmarks) => set({ bookmarks }),
    setHistory: (history) => set({ history }),
    setDownloads: (downloads) => set({ downloads }),
    upsertDownload: (item) =>
      set((s) => {
        const i = s.downloads.findIndex((d) => d.id === item.id);
        if (i < 0) return { downloads: [item, ...s.downloads] };
        const downloads = s.downloads.slice();
        downloads[i] = item;
        return { downloads };
      }),
    applyTabEvent: (e) => set((s) => ({ state: stateWithTabEvent(s.state, e) })),
    setShowWelcome: (showWelcome) => set({ showWelcome }),
    setShowCommandPalette: (showCommandPalette) => set({ showCommandPalette }),
    setShowShieldPopup: (showShieldPopup) => set({ showShieldPopup }),
    setShowWorkspaceForm: (showWorkspaceForm) => set({ showWorkspaceForm }),
    incShellOverlay: () => set((s) => ({ shellOverlayCount: s.shellOverlayCount + 1 })),
    decShellOverlay: () => set((s) => ({ shellOverlayCount: Math.max(0, s.shellOverlayCount - 1) })),
    setReader: (p) =>
      set((s) => ({
        readerOpen: p.readerOpen ?? s.readerOpen,
        readerLoading: p.readerLoading ?? s.readerLoading,
        readerArticle: "readerArticle" in p ? p.readerArticle : s.readerArticle,
        readerError: "readerError" in p ? (p.readerError ?? null) : s.readerError,
      })),
    closeReader: () => set({ readerOpen: false, readerArticle: null, readerError: null, readerLoading: false }),
  }));
}

export const shellStore = createShellStore();

export function useShell<T>(selector: (s: ShellStore) => T): T {
  return useStore(shellStore, selector);
}

/** The active workspace: by id, else the first, else null. */
export function activeWorkspace(s: Pick<ShellFields, "state">): Workspace | null {
  const { workspaces, activeWorkspaceId } = s.state;
  return workspaces.find((w) => w.id === activeWorkspaceId) ?? workspaces[0] ?? null;
}

/** The active workspace's focused tab, else its active tab. */
export function activeTab(s: Pick<ShellFields, "state">): Tab | null {
  const ws = activeWorkspace(s);
  if (!ws) return null;
  const id = ws.focusedTabId ?? ws.activeTabId;
  return ws.tabs.find((t) => t.id === id) ?? null;
}

export function setting<K extends SettingKey>(s: Pick<ShellFields, "state">, key: K): Settings[K] | undefined {
  return s.state.settings[key];
}
