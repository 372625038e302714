// A canned native side for the shell page: serves shell/dist on 127.0.0.1 and
// stands in for the desktop build's script message handler, so the page runs
// its real transport: page → window.api → here → "tb:state" → page.
//
// The page posts {command, payload} JSON texts to the handler "tarnix"; here
// the handler is a small script injected ahead of the page that carries each
// message over HTTP, and native events come back over server-sent events into
// window.__tbEmit, exactly as the native side calls it.
//
// Over HTTP, on 127.0.0.1 with a port the system picks:
//   POST /__native/invoke   body: the page's message text; answer: the reply envelope
//   GET  /__native/events   server-sent events, each {"event", "payload": JSON text}
//   GET  /__native/shim.js  the stand-in message handler, put first in index.html
// tarnix-e2e-host (tests/e2e/host/, the real core) speaks the same three; the
// tests use this stand-in only for what the core does not answer yet.
//
// Run on its own: node tests/e2e/standin.mjs  (prints the address)
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { callLog } from "./calls.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
export const DIST = resolve(here, "../../shell/dist");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

// The message-handler shim, shared with the harness around the real core.
const SHIM = readFileSync(join(here, "shim.js"), "utf8");

let counter = 0;
const newId = (kind) => `${kind}_${(++counter).toString(16).padStart(32, "0")}`;

export function makeTab(workspaceId, url, title = "") {
  return {
    id: newId("tab"),
    workspaceId,
    url,
    title,
    favicon: null,
    loading: false,
    pinned: false,
    muted: false,
    asleep: false,
    groupId: null,
    canGoBack: false,
    canGoForward: false,
    lastActiveAt: Date.now(),
  };
}

/** One workspace with two web tabs; the first launch already seen. */
export function cannedState() {
  const wsId = newId("ws");
  const tabs = [makeTab(wsId, "https://example.org/", "Example Domain"), makeTab(wsId, "https://example.net/a", "Second page")];
  return {
    workspaces: [
      {
        id: wsId,
        name: "Personal",
        color: "#7c5cff",
        icon: "briefcase",
        partition: `persist:${wsId}`,
        muted: false,
        incognito: false,
        timezone: null,
        locale: null,
        fingerprint: { blockWebRTC: false, canvasNoise: false },
        proxy: null,
        proxyStatus: null,
        pinnedAppUrls: [],
        activeTabId: tabs[0].id,
        focusedTabId: tabs[0].id,
        splitTabId: null,
        splitRatio: 0.5,
        tabs,
        groups: [],
        createdAt: new Date().toISOString(),
        linkedProfile: null,
        archivedTabs: [],
      },
    ],
    activeWorkspaceId: wsId,
    settings: {
      theme: "dark",
      homePage: "about:tbrowser",
      searchEngine: "google",
      sidebarCollapsed: true,
      activePanel: "tabs",
      splitMode: "single",
      layoutMode: "sidebar",
      showBookmarksBar: false,
      activityBarHidden: false,
      firstLaunchSeen: true,
    },
    boosts: [],
  };
}

const unsupported = (method) => `"${method}" is not available in this version yet`;

/**
 * Starts the stand-in. `calls` records every bridge call and window operation
 * in arrival order; `emit` sends a native event; `failPaths` answers 404 for
 * those asset paths; `answers` replaces or adds handlers by method name.
 */
export async function startStandIn({ state = cannedState(), failPaths = [], answers = {} } = {}) {
  const { calls, record, waitForCall } = callLog();
  const clients = new Set();
  const clientWaiters = new Set();
  const standIn = { state, calls };

  const emit = async (event, payload) => {
    if (clients.size === 0) await new Promise((r) => clientWaiters.add(r));
    const data = JSON.stringify({ event, payload: JSON.stringify(payload) });
    for (const res of clients) res.write(`data: ${data}\n\n`);
  };

  const publish = () => emit("tb:state", standIn.state);
  const ws = (id) => standIn.state.workspaces.find((w) => w.id === id);

  // The few methods the browser tests use change the canned state as the
  // native side would; every other name is refused as not built.
  const handlers = {
    getInitial: () => ({ state: standIn.state, bookmarks: [], history: [], downloads: [] }),
    listBookmarks: () => [],
    listHistory: () => [],
    listDownloads: () => [],
    listRecentSites: () => [],
    setOverlay: () => null,
    setContentClip: () => null,
    captureTab: () => null,
    // The save dialog is the native side's: here it is always accepted.
    saveScreenshot: () => ({ saved: true }),
    setContentBounds: ([rect]) => {
      const ok = rect && ["x", "y", "width", "height"].every((k) => Number.isFinite(rect[k]));
      if (!ok || rect.width <= 0 || rect.height <= 0) throw "Invalid content area";
      return null;
    },
    createTab: ([options]) => {
      const w = ws(options?.workspaceId) ?? ws(standIn.state.activeWorkspaceId);
      if (!w) throw "Workspace not found";
      const tab = makeTab(w.id, typeof options?.url === "string" ? options.url : "about:tbrowser");
      w.tabs.push(tab);
      if (options?.activate !== false) w.activeTabId = w.focusedTabId = tab.id;
      void publish();
      return tab.id;
    },
    switchTab: ([wsId, tabId]) => {
      const w = ws(wsId);
      if (!w) throw "Workspace not found";
      if (!w.tabs.some((t) => t.id === tabId)) throw "Tab not found";
      w.activeTabId = w.focusedTabId = tabId;
      void publish();
      return null;
    },
    updateSettings: ([partial]) => {
      Object.assign(standIn.state.settings, partial ?? {});
      void publish();
      return null;
    },
  };

  Object.assign(handlers, answers);

  const invoke = (message) => {
    if (message.command === "window") {
      record({ window: message.payload?.op, value: message.payload?.value });
      return message.payload?.op === "isFullscreen" ? false : null;
    }
    if (message.command !== "bridge") throw `unknown command ${message.command}`;
    const { method, args } = message.payload ?? {};
    record({ method, args });
    const handler = Object.hasOwn(handlers, method) ? handlers[method] : null;
    if (!handler) throw unsupported(method);
    return handler(Array.isArray(args) ? args : []);
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (req.method === "POST" && url.pathname === "/__native/invoke") {
      let body = "";
      for await (const chunk of req) body += chunk;
      let reply;
      try {
        reply = { ok: true, value: (await invoke(JSON.parse(body))) ?? null };
      } catch (e) {
        reply = { ok: false, error: typeof e === "string" ? e : String(e?.message ?? e) };
      }
      res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(reply));
      return;
    }
    if (url.pathname === "/__native/events") {
      res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache", connection: "keep-alive" });
      res.write(": connected\n\n");
      clients.add(res);
      for (const w of [...clientWaiters]) w();
      clientWaiters.clear();
      req.on("close", () => clients.delete(res));
      return;
    }
    if (url.pathname === "/__native/shim.js") {
      res.writeHead(200, { "content-type": TYPES[".js"] }).end(SHIM);
      return;
    }
    const path = url.pathname === "/" ? "/index.html" : url.pathname;
    const file = normalize(join(DIST, path));
    if (!file.startsWith(DIST + sep) || failPaths.includes(path)) {
      res.writeHead(404).end("not found");
      return;
    }
    try {
      let body = await readFile(file);
      if (path === "/index.html") {
        body = Buffer.from(body.toString("utf8").replace("<head>", '<head>\n    <script src="/__native/shim.js"></script>'));
      }
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end("not found");
    }
  });

  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();

  return Object.assign(standIn, {
    url: `http://127.0.0.1:${port}/`,
    emit,
    publish,
    waitForCall,
    close: () =>
      new Promise((r) => {
        for (const c of clients) c.end();
        server.close(() => r());
        server.closeAllConnections?.();
      }),
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const s = await startStandIn();
  console.log(`shell page stand-in at ${s.url}`);
}
