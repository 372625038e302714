import { api, quietly } from "./shellApi";
import { activeTab, activeWorkspace, shellStore } from "./store/shellStore";

const BLANK_URLS = new Set(["", "about:tbrowser", "about:blank"]);

/** Blank tabs show the new-tab page; the comparison is exact. */
export function isBlankUrl(url: string | null | undefined): boolean {
  return url == null || BLANK_URLS.has(url);
}

export const INTERNAL_PREFIX = "tarnix://";

export const STANDALONE_PAGES = ["downloads", "history", "bookmarks", "extensions"] as const;

export const SETTINGS_SECTIONS = [
  "workspaces",
  "profiles",
  "boosts",
  "ai",
  "appearance",
  "browsing",
  "autofill",
  "search",
  "startup",
  "downloadSettings",
  "privacy",
  "performance",
  "about",
] as const;

export type StandalonePage = (typeof STANDALONE_PAGES)[number];
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];
export type InternalPageId = StandalonePage | "settings" | SettingsSection;
export type InternalPageKind = StandalonePage | "settings";

function isStandalone(id: string): id is StandalonePage {
  return (STANDALONE_PAGES as readonly string[]).includes(id);
}

export function internalPageKind(id: string): InternalPageKind {
  return isStandalone(id) ? id : "settings";
}

export function internalPageUrl(id: string): string {
  if (id === "settings" || isStandalone(id)) return INTERNAL_PREFIX + id;
  return `${INTERNAL_PREFIX}settings/${id}`;
}

export function internalPageOf(url: string | null | undefined): InternalPageId | null {
  if (!url || url.slice(0, INTERNAL_PREFIX.length).toLowerCase() !== INTERNAL_PREFIX) return null;
  const [head = "", section] = url.slice(INTERNAL_PREFIX.length).toLowerCase().split(/[/?#]/);
  if (isStandalone(head)) return head;
  if (head !== "settings" || !section) return "settings";
  return SETTINGS_SECTIONS.find((s) => s.toLowerCase() === section) ?? "settings";
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function openNow(id: string): Promise<void> {
  const store = shellStore.getState();
  const ws = activeWorkspace(store);
  if (!ws) return;
  const url = internalPageUrl(id);
  const kind = internalPageKind(id);
  const same = ws.tabs.find((t) => {
    const page = internalPageOf(t.url);
    return page !== null && internalPageKind(page) === kind;
  });
  if (same) {
    if (same.id !== activeTab(store)?.id) {
      store.setTabFocus(ws.id, same.id);
      await api().switchTab(ws.id, same.id);
    }
    if (internalPageOf(same.url) !== internalPageOf(url)) await api().navGo(url);
    return;
  }
  if (isBlankUrl(activeTab(store)?.url)) {
    await api().navGo(url);
    return;
  }
  const tabId = await api().createTab({ workspaceId: ws.id, url, activate: true });
  for (let i = 0; i < 20; i++) {
    if (activeWorkspace(shellStore.getState())?.tabs.some((t) => t.id === tabId)) return;
    await sleep(50);
  }
}

let queue: Promise<void> = Promise.resolve();

/** Opens an internal page, reusing the workspace's tab of the same kind; calls run one at a time. */
export function openInternalPage(id: string): Promise<void> {
  const run = queue.then(() => openNow(id));
  queue = run.catch(() => undefined);
  return run;
}

/** Closes the active tab when it shows an internal page. */
export function closeInternalPage(): void {
  const store = shellStore.getState();
  const ws = activeWorkspace(store);
  const tab = activeTab(store);
  if (ws && tab && internalPageOf(tab.url) !== null) {
    quietly(api().closeTab(ws.id, tab.id), "closeTab");
  }
}
