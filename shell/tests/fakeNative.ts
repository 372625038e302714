// A native side for unit tests: records bridge calls and window operations,
// answers from a table, and delivers events through the page's own registry.
import { createApi } from "../src/bridge/api";
import { deliverEvent, installTransport, webkitTransport, type Transport } from "../src/bridge/transport";
import type { AppState, Tab, Workspace } from "../src/bridge/types";
import { initialFields, shellStore } from "../src/store/shellStore";

export interface Call {
  method: string;
  args: unknown[];
}

type Answer = (args: unknown[]) => unknown;

export function fakeNative(answers: Record<string, Answer> = {}) {
  const calls: Call[] = [];
  const windowOps: string[] = [];
  const table: Record<string, Answer> = { ...answers };
  const transport: Transport = {
    async invoke(command, payload) {
      // What the page sends must survive the trip as JSON text.
      const sent = JSON.parse(JSON.stringify(payload)) as { method?: string; args?: unknown[]; op?: string };
      if (command === "window") {
        windowOps.push(String(sent.op));
        return sent.op === "isFullscreen" ? false : null;
      }
      const method = String(sent.method);
      calls.push({ method, args: sent.args ?? [] });
      const answer = table[method];
      if (!answer) throw `"${method}" is not available in this version yet`;
      return (await answer(sent.args ?? [])) ?? null;
    },
    listen: webkitTransport.listen,
  };
  installTransport(transport);
  window.api = createApi();
  return {
    calls,
    windowOps,
    answer(method: string, a: Answer) {
      table[method] = a;
    },
    emit: deliverEvent,
    methods: () => calls.map((c) => c.method),
    callsOf: (method: string) => calls.filter((c) => c.method === method),
  };
}

/** Answers for every call the page makes on its own (geometry, overlay, lists). */
export const QUIET: Record<string, Answer> = {
  setContentBounds: () => null,
  setContentClip: () => null,
  setOverlay: () => null,
  captureTab: () => null,
  listBookmarks: () => [],
  listHistory: () => [],
  listDownloads: () => [],
  listRecentSites: () => [],
};

let serial = 0;

export function tab(fields: Partial<Tab> = {}): Tab {
  serial++;
  return {
    id: `tab_${serial}`,
    workspaceId: "ws_1",
    url: `https://site${serial}.example/`,
    title: `Site ${serial}`,
    favicon: null,
    loading: false,
    pinned: false,
    muted: false,
    asleep: false,
    groupId: null,
    canGoBack: false,
    canGoForward: false,
    lastActiveAt: 0,
    ...fields,
  };
}

export function workspace(fields: Partial<Workspace> = {}): Workspace {
  const tabs = fields.tabs ?? [tab(), tab(), tab()];
  return {
    id: "ws_1",
    name: "Personal",
    color: "#7c5cff",
    icon: "briefcase",
    partition: "persist:ws_1",
    muted: false,
    incognito: false,
    timezone: null,
    locale: null,
    fingerprint: { blockWebRTC: false, canvasNoise: false },
    proxy: null,
    proxyStatus: null,
    pinnedAppUrls: [],
    activeTabId: tabs[0]?.id ?? null,
    focusedTabId: tabs[0]?.id ?? null,
    splitTabId: null,
    splitRatio: 0.5,
    tabs,
    groups: [],
    createdAt: "2026-01-01T00:00:00Z",
    linkedProfile: null,
    archivedTabs: [],
    ...fields,
  };
}

export function appState(workspaces: Workspace[], settings: Record<string, unknown> = {}): AppState {
  return {
    workspaces,
    activeWorkspaceId: workspaces[0]?.id ?? null,
    settings: { theme: "dark", sidebarCollapsed: true, firstLaunchSeen: true, ...settings },
    boosts: [],
  };
}

/** Puts the shared store back to its first state and loads a snapshot into it. */
export function loadStore(state?: AppState): void {
  shellStore.setState(initialFields());
  if (state) shellStore.getState().setState(state);
}
