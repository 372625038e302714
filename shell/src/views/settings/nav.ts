// The settings page's entries, their search and the cards each settings entry shows.
import type { LucideIcon } from "lucide-react";
import {
  Blocks,
  Bookmark,
  Brain,
  CloudUpload,
  Download,
  Gauge,
  History,
  Info,
  KeyRound,
  Layers,
  Palette,
  Power,
  Search,
  ShieldCheck,
  WandSparkles,
} from "lucide-react";
import { internalPageUrl } from "../../internalPages";

export interface NavItem {
  id: string;
  label: string;
  keywords: string;
  icon: LucideIcon;
}

export const SETTINGS_NAV_ITEMS: readonly NavItem[] = [
  { id: "settings", label: "You and sync", keywords: "sync backup google import browser profile chrome edge brave", icon: CloudUpload },
  { id: "autofill", label: "Autofill and passwords", keywords: "passwords save sign in forms addresses autofill", icon: KeyRound },
  {
    id: "privacy",
    label: "Privacy and security",
    keywords:
      "shields ads ublock trackers cookies https pop-ups video autoplay dns proxy delete clear browsing data history cache",
    icon: ShieldCheck,
  },
  { id: "performance", label: "Performance", keywords: "memory saver sleep tabs archive", icon: Gauge },
  { id: "ai", label: "AI", keywords: "assistant provider openai model endpoint key", icon: Brain },
  {
    id: "appearance",
    label: "Appearance",
    keywords: "theme dark light tab layout vertical horizontal tabs sidebar top bar split bookmarks bar context menu",
    icon: Palette,
  },
  { id: "search", label: "Search engine", keywords: "address bar google bing duckduckgo", icon: Search },
  { id: "startup", label: "On startup", keywords: "restore session continue home page", icon: Power },
  { id: "downloadSettings", label: "Downloads", keywords: "folder location save files", icon: Download },
];

export const TOOL_NAV_ITEMS: readonly NavItem[] = [
  { id: "workspaces", label: "Workspaces & profiles", keywords: "workspace profile account", icon: Layers },
  { id: "bookmarks", label: "Bookmarks", keywords: "favorites folders", icon: Bookmark },
  { id: "history", label: "History", keywords: "visited pages", icon: History },
  { id: "extensions", label: "Extensions", keywords: "add-ons chrome web store", icon: Blocks },
  { id: "boosts", label: "Boosts", keywords: "css javascript site tweaks", icon: WandSparkles },
];

export const ABOUT_NAV_ITEM: NavItem = { id: "about", label: "About Tarnix Browser", keywords: "version update", icon: Info };

export const SECTIONS_BY_PAGE: Readonly<Record<string, readonly string[]>> = {
  settings: ["Sync", "Import from browser"],
  autofill: ["Autofill and passwords"],
  appearance: ["Appearance", "Context Menu"],
  search: ["Search engine"],
  startup: ["On startup"],
  downloadSettings: ["Downloads"],
  privacy: ["Privacy & Security", "Workspace privacy"],
  performance: ["Performance"],
  ai: ["AI Provider"],
};

const ALIASES: Readonly<Record<string, string>> = { profiles: "workspaces", browsing: "search" };

export function currentEntry(pageId: string): string {
  return ALIASES[pageId] ?? pageId;
}

export function headerTitle(entry: string): string {
  const item = [...SETTINGS_NAV_ITEMS, ...TOOL_NAV_ITEMS, ABOUT_NAV_ITEM].find((i) => i.id === entry);
  return item?.label ?? "Settings";
}

/** The cards of a settings entry; an entry with none shows those of "settings". */
export function sectionsOf(entry: string): readonly string[] {
  return SECTIONS_BY_PAGE[entry] ?? SECTIONS_BY_PAGE.settings ?? [];
}

export interface NavMatches {
  settings: NavItem[];
  tools: NavItem[];
  about: boolean;
}

function matches(item: NavItem, query: string): boolean {
  return query === "" || `${item.label} ${item.keywords}`.toLowerCase().includes(query);
}

export function matchNav(search: string): NavMatches {
  const q = search.trim().toLowerCase();
  return {
    settings: SETTINGS_NAV_ITEMS.filter((i) => matches(i, q)),
    tools: TOOL_NAV_ITEMS.filter((i) => matches(i, q)),
    about: matches(ABOUT_NAV_ITEM, q),
  };
}

/** What Enter in the search field opens, or null. */
export function firstMatch(m: NavMatches): NavItem | null {
  return m.settings[0] ?? m.tools[0] ?? (m.about ? ABOUT_NAV_ITEM : null);
}

export function entryUrl(id: string): string {
  return internalPageUrl(id);
}
