// The arguments and answers of every bridge method, as the native side reads
// and sends them. Absent trailing arguments travel as null; the native readers
// turn a missing or wrong-kind optional value into its default.
import type {
  Bookmark,
  ContentRect,
  DownloadItem,
  Fingerprint,
  HistoryEntry,
  InitialData,
  ProxyConfig,
  RecentSite,
  Settings,
  ShieldStats,
  Workspace,
} from "./types";

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonRecord = { [key: string]: Json };

/** Where a moved tab goes: before or after another tab, or into a group. */
export interface TabPlacement {
  beforeTabId?: string;
  afterTabId?: string;
  groupId?: string;
}

export interface NewTab {
  workspaceId?: string;
  url?: string;
  /** Only exactly false leaves the current tab in front. */
  activate?: boolean;
}

export interface NewBookmark {
  workspaceId: string | null;
  title: string;
  url: string;
  folder?: string | null;
  showOnBar?: boolean;
  readLater?: boolean;
  readAt?: number | null;
}

export type BookmarkChange = Partial<Pick<Bookmark, "title" | "url" | "folder" | "showOnBar" | "readLater" | "readAt">>;

export type TabGroupChange = Partial<{ name: string; color: string; collapsed: boolean }>;

/** A workspace's fields to set; the native side fills in what a new one leaves out. */
export interface WorkspaceFields {
  name?: string;
  color?: string;
  icon?: string;
  avatar?: string | null;
  incognito?: boolean;
  timezone?: string | null;
  locale?: string | null;
  fingerprint?: Partial<Fingerprint>;
  proxy?: ProxyConfig | null;
  pinnedAppUrls?: string[];
  linkedProfile?: Workspace["linkedProfile"];
}

export interface BoostFields {
  id?: string;
  origin?: string;
  label?: string;
  css?: string;
  js?: string;
  shortcuts?: { keys: string; action: string; value: string }[];
  enabled?: boolean;
}

export interface StoredBoost extends BoostFields {
  id: string;
  createdAt?: number;
}

export interface ExtensionEntry {
  id: string;
  name: string;
  version?: string;
  description?: string;
  path?: string;
  enabled?: boolean;
  iconUrl?: string | null;
  pinned?: boolean;
  builtin?: boolean;
  unpacked?: boolean;
  extensionId?: string | null;
}

export interface ShieldRules {
  effective: JsonRecord;
  siteOverride: JsonRecord | null;
}

/** The egress look-up through the proxy; other fields of the look-up ride along. */
export interface ProxyCheck {
  ok: boolean;
  message?: string;
  timezone?: string | null;
  [key: string]: Json | undefined;
}

/** Another browser's profile found on this machine. */
export interface ImportableProfile {
  browser: string;
  displayName: string;
  profileDir: string;
  profileName: string;
  profileLabel: string | null;
  accountName: string | null;
  accountEmail: string | null;
  accountAvatar: string | null;
  bookmarkCount: number;
  hasHistory: boolean;
}

/** What an import takes: the target workspace's id or the fields of a new one. */
export type ImportTarget = string | WorkspaceFields;

export interface ImportChoice {
  bookmarks: boolean;
  history: boolean;
}

/** The workspace imported into and how many bookmarks and visits were added. */
export interface ImportResult {
  workspaceId: string;
  bookmarks: number;
  history: number;
}

/** A cancelled choice of file answers ok false with canceled; a failed write or read is refused instead. */
export interface BackupResult {
  ok: boolean;
  canceled?: boolean;
  path?: string;
  error?: string;
  [count: string]: Json | undefined;
}

export type UpdateStatusName = "idle" | "checking" | "available" | "downloading" | "ready" | "not-available" | "error";

export interface UpdateState {
  status: UpdateStatusName;
  currentVersion: string;
  lastCheckedAt?: number | null;
  nextVersion?: string | null;
  percent?: number | null;
  bytesPerSecond?: number | null;
  message?: string | null;
  releaseNotes?: string | null;
}

export interface SyncStatusRecord {
  state: string;
  message?: string;
}

export interface SavedScreenshot {
  saved: boolean;
  path?: string;
}

export interface PageContent {
  title: string;
  url: string;
  text: string;
}

/** One entry per bridge method; `api.ts` checks that the two lists agree. */
export interface BridgeMethods {
  // Tabs and navigation
  createTab(options: NewTab): Promise<string>;
  openNewWindow(options?: NewTab): Promise<string>;
  closeTab(workspaceId: string, tabId: string): Promise<null>;
  switchTab(workspaceId: string, tabId: string): Promise<null>;
  duplicateTab(workspaceId: string, tabId: string): Promise<string>;
  sleepTab(workspaceId: string, tabId: string): Promise<null>;
  muteTab(workspaceId: string, tabId: string, muted: boolean): Promise<null>;
  pinTab(workspaceId: string, tabId: string, pinned: boolean): Promise<null>;
  moveTab(workspaceId: string, tabId: string, placement: TabPlacement): Promise<null>;
  reopenClosedTab(workspaceId: string | null): Promise<string | null>;
  navGo(input: string): Promise<null>;
  navBack(): Promise<null>;
  navForward(): Promise<null>;
  reloadTab(): Promise<null>;
  hardReload(): Promise<null>;
  navStop(): Promise<null>;
  reloadTabById(workspaceId: string, tabId: string): Promise<null>;
  viewSource(): Promise<string | null>;

  // Groups, archive, split, overlay
  setTabGroup(workspaceId: string, tabId: string, groupId: string | null): Promise<null>;
  createTabGroup(workspaceId: string, name?: string | null, color?: string | null): Promise<string>;
  updateTabGroup(workspaceId: string, groupId: string, change: TabGroupChange): Promise<null>;
  /** A flag sets the group's state; anything else flips it. */
  toggleTabGroup(workspaceId: string, groupId: string, collapsed?: boolean | null): Promise<null>;
  deleteTabGroup(workspaceId: string, groupId: string): Promise<null>;
  removeArchivedTab(workspaceId: string, archivedId: string): Promise<null>;
  clearArchivedTabs(workspaceId: string): Promise<null>;
  restoreArchivedTab(workspaceId: string, archivedId: string): Promise<null>;
  setSplitTab(workspaceId: string, partnerTabId: string | null): Promise<null>;
  clearSplit(workspaceId: string): Promise<null>;
  setSplitRatio(workspaceId: string, ratio: number): Promise<null>;
  setOverlay(on: boolean): Promise<null>;

  // Content area
  setContentBounds(rect: ContentRect): Promise<null>;
  setContentClip(holes: ContentRect[] | ContentRect | null): Promise<null>;
  focusShell(): Promise<null>;

  // Workspaces and proxy
  createWorkspace(fields: WorkspaceFields): Promise<string>;
  openIncognitoWindow(): Promise<string>;
  updateWorkspace(workspaceId: string, change: WorkspaceFields): Promise<null>;
  deleteWorkspace(workspaceId: string): Promise<null>;
  switchWorkspace(workspaceId: string): Promise<null>;
  muteWorkspace(workspaceId: string, muted: boolean): Promise<null>;
  clearWorkspaceData(workspaceId: string): Promise<null>;
  checkProxy(proxy: ProxyConfig): Promise<ProxyCheck>;

  // Settings
  updateSettings(partial: Settings): Promise<null>;

  // Bookmarks, history, downloads
  getInitial(): Promise<InitialData>;
  addBookmark(bookmark: NewBookmark): Promise<Bookmark>;
  updateBookmark(bookmarkId: string, change: BookmarkChange): Promise<Bookmark | null>;
  removeBookmark(bookmarkId: string): Promise<boolean>;
  listBookmarks(workspaceId: string | null): Promise<Bookmark[]>;
  listHistory(workspaceId: string | null, limit?: number): Promise<HistoryEntry[]>;
  clearHistory(workspaceId: string | null): Promise<null>;
  removeSiteHistory(workspaceId: string, url: string): Promise<null>;
  listRecentSites(workspaceId: string, limit?: number): Promise<RecentSite[]>;
  listDownloads(workspaceId: string | null): Promise<DownloadItem[]>;
  removeDownload(downloadId: string): Promise<null>;
  openDownload(downloadId: string): Promise<null>;
  showDownload(downloadId: string): Promise<null>;
  pauseDownload(downloadId: string): Promise<boolean>;
  resumeDownload(downloadId: string): Promise<boolean>;
  cancelDownload(downloadId: string): Promise<boolean>;
  pathsExist(paths: string[]): Promise<boolean[]>;
  pickDownloadsFolder(): Promise<string | null>;

  // Page tools
  findInPage(query: string, forward?: boolean): Promise<null>;
  findInPageNext(): Promise<null>;
  findInPagePrev(): Promise<null>;
  findInPageStop(): Promise<null>;
  /** Answers the new zoom factor. */
  zoomPage(step: number): Promise<number | null>;
  getZoom(): Promise<number | null>;
  /** A data address of the active tab's picture. */
  captureTab(glass?: boolean): Promise<string | null>;
  saveScreenshot(imageData: string, name?: string | null): Promise<SavedScreenshot>;
  savePage(): Promise<null>;
  printPage(): Promise<null>;
  toggleDevTools(): Promise<null>;
  extractPageContent(): Promise<PageContent | string | null>;
  openExternal(address: string): Promise<null>;

  // Boosts and shields
  saveBoost(fields: BoostFields): Promise<StoredBoost>;
  deleteBoost(boostId: string): Promise<null>;
  toggleBoost(boostId: string, enabled: boolean): Promise<null>;
  listBoosts(): Promise<StoredBoost[]>;
  getShieldStats(workspaceId: string, origin: string): Promise<ShieldStats>;
  getShieldRules(workspaceId: string, origin: string): Promise<ShieldRules>;
  setSiteShieldRules(workspaceId: string, origin: string, rules: Record<string, unknown>): Promise<null>;
  resetSiteShield(workspaceId: string, origin: string): Promise<null>;
  setSitePermission(workspaceId: string, origin: string, permission: string, setting: string): Promise<null>;
  forgetSite(workspaceId: string, origin: string): Promise<null>;
  // The cookie methods read no arguments in this version; the page sends its site anyway.
  clearSiteCookies(workspaceId: string, host: string): Promise<number>;
  listCookies(workspaceId: string, host: string): Promise<JsonRecord[]>;
  deleteCookie(workspaceId: string, cookie: Record<string, unknown>): Promise<null>;

  // Extensions: the workspace first, then the extension
  listExtensions(workspaceId: string): Promise<ExtensionEntry[]>;
  activateExtension(workspaceId: string, extensionId: string, anchor?: ContentRect | null): Promise<null>;
  openAdblockPopup(anchor?: ContentRect | null): Promise<null>;
  openAdblockDashboard(): Promise<null>;
  pinExtension(workspaceId: string, extensionId: string, pinned: boolean): Promise<null>;
  setExtensionEnabled(workspaceId: string, extensionId: string, enabled: boolean): Promise<null>;
  reloadExtension(workspaceId: string, extensionId: string): Promise<null>;
  unloadExtension(workspaceId: string, extensionId: string): Promise<boolean>;
  loadUnpackedExtension(workspaceId: string): Promise<ExtensionEntry | null>;
  /** The workspace is not read in this version. */
  updateExtensions(workspaceId?: string): Promise<null>;
  confirmExtensionInstall(pendingId: string, accepted: boolean): Promise<null>;

  // Import, backup, updates, sync
  scanProfiles(): Promise<ImportableProfile[]>;
  importProfile(folder: string, target: ImportTarget, choice: ImportChoice): Promise<ImportResult>;
  exportBackup(): Promise<BackupResult>;
  restoreBackup(): Promise<BackupResult>;
  checkForUpdates(): Promise<UpdateState>;
  installUpdate(): Promise<Json>;
  getUpdateState(): Promise<UpdateState>;
  getSyncStatus(): Promise<SyncStatusRecord>;
  syncNow(): Promise<null>;
  /** Not in the native table: always refused as not available yet. */
  syncSignIn(): Promise<never>;
  syncSignOut(): Promise<null>;
  extractReaderArticle(): Promise<null>;
}
