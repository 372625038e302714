// The records as the native side sends them. Text that comes from pages or
// users (titles, names, errors) is untrusted and is only ever rendered as text.

export interface Tab {
  id: string;
  workspaceId: string;
  url: string;
  title: string;
  favicon: string | null;
  loading: boolean;
  pinned: boolean;
  muted: boolean;
  asleep: boolean;
  groupId: string | null;
  canGoBack: boolean;
  canGoForward: boolean;
  lastActiveAt: number;
}

export interface ArchivedTab {
  id: string;
  url: string;
  title: string;
  favicon: string | null;
  groupId: string | null;
  muted: boolean;
  archivedAt: number;
}

export interface TabGroup {
  id: string;
  workspaceId: string;
  name: string;
  color: string;
  collapsed: boolean;
}

export interface ProxyConfig {
  protocol: string;
  host: string;
  port: number;
  username: string | null;
  password: string | null;
  timezoneManual?: string | null;
  timezone?: string | null;
}

export interface Fingerprint {
  blockWebRTC: boolean;
  canvasNoise: boolean;
}

export interface Workspace {
  id: string;
  name: string;
  color: string;
  icon: string;
  partition: string;
  muted: boolean;
  incognito: boolean;
  timezone: string | null;
  locale: string | null;
  fingerprint: Fingerprint;
  proxy: ProxyConfig | null;
  proxyStatus: unknown;
  pinnedAppUrls: string[];
  activeTabId: string | null;
  focusedTabId: string | null;
  splitTabId: string | null;
  splitRatio: number;
  tabs: Tab[];
  groups: TabGroup[];
  createdAt: string;
  linkedProfile: { accountAvatar?: string | null; [key: string]: unknown } | null;
  archivedTabs: ArchivedTab[];
  avatar?: string | null;
  [key: string]: unknown;
}

export interface ReaderChoices {
  theme?: string;
  font?: string;
  fontScale?: number;
}

/**
 * The settings record. The native side stores whatever a write carried, so a
 * key may be absent or hold another kind: readers still check what they get.
 */
export interface Settings {
  theme?: string;
  homePage?: string;
  downloadsPath?: string;
  searchEngine?: string;
  memorySaverEnabled?: boolean;
  memorySaverMinutes?: number;
  sidebarCollapsed?: boolean;
  activePanel?: string;
  splitMode?: string;
  aiProvider?: string;
  aiEndpoint?: string;
  aiApiKey?: string;
  aiModel?: string;
  layoutMode?: string;
  showBookmarksBar?: boolean;
  activityBarHidden?: boolean;
  tabRailExpanded?: boolean;
  firstLaunchSeen?: boolean;
  restoreSessionOnStartup?: boolean;
  savePasswords?: boolean;
  autofillForms?: boolean;
  adBlockerEnabled?: boolean;
  ublockPinned?: boolean;
  extensionsDevMode?: boolean;
  blockPopups?: boolean;
  videoAutoplayMode?: string;
  videoSiteBlockMode?: string;
  videoBlockPresets?: Record<string, boolean>;
  videoBlockCustomHosts?: string[];
  videoBlockAggressive?: boolean;
  showExtendedTabMenu?: boolean;
  showContextMenuCloseTabs?: boolean;
  showContextMenuSplitView?: boolean;
  sponsorBlockEnabled?: boolean;
  sponsorBlockCategories?: string[];
  archiveEnabled?: boolean;
  archiveMinutes?: number;
  deAmpEnabled?: boolean;
  httpsOnlyMode?: boolean;
  blockThirdPartyCookiesDefault?: boolean;
  updateAutoCheck?: boolean;
  updateLastCheckedAt?: number;
  reader?: ReaderChoices;
}

export type SettingKey = keyof Settings;

type KeysHolding<V> = { [K in SettingKey]-?: NonNullable<Settings[K]> extends V ? K : never }[SettingKey];

/** The settings that are on/off flags. */
export type FlagSetting = KeysHolding<boolean>;
/** The settings that hold one text. */
export type TextSetting = KeysHolding<string>;
/** The settings picked from a list of texts or numbers. */
export type ChoiceSetting = KeysHolding<string | number>;

export interface AppState {
  workspaces: Workspace[];
  activeWorkspaceId: string | null;
  settings: Settings;
  boosts: unknown[];
}

export interface Bookmark {
  id: string;
  workspaceId: string | null;
  title: string;
  url: string;
  folder: string | null;
  showOnBar: boolean;
  createdAt: number;
  readLater: boolean;
  readAt: number | null;
}

export interface HistoryEntry {
  id: number | string;
  workspaceId: string;
  url: string;
  title: string;
  visitedAt: number;
}

export interface DownloadItem {
  id: string;
  workspaceId: string;
  filename: string;
  savePath: string;
  url: string;
  totalBytes: number;
  receivedBytes: number;
  state: string;
  startedAt: number;
  endedAt: number | null;
  bytesPerSecond: number | null;
  etaSeconds: number | null;
  speedSamples?: unknown;
}

export interface ShieldStats {
  videosBlocked: number;
  scriptsBlocked: number;
  httpsUpgrades: number;
  thirdPartyCookiesBlocked: number;
}

export interface KeyCombo {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

/** A content area or a clip hole, in window CSS pixels. */
export interface ContentRect {
  x: number;
  y: number;
  width: number;
  height: number;
  radius?: number;
  sliding?: boolean;
}

export interface TabEvent {
  kind: string;
  workspaceId: string;
  tabId: string;
  url?: string;
  title?: string | null;
  favicon?: string | null;
  loading?: boolean;
  asleep?: boolean;
  canGoBack?: boolean;
  canGoForward?: boolean;
}

export interface InitialData {
  state: AppState;
  bookmarks: Bookmark[];
  history: HistoryEntry[];
  downloads: DownloadItem[];
}

export interface RecentSite {
  id: string | number;
  workspaceId: string;
  url: string;
  title: string;
  visitedAt: number;
}
