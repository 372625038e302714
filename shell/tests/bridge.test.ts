import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApi, subscribeEvent } from "../src/bridge/api";
import { BRIDGE_METHODS, LOCAL_MEMBERS, SUBSCRIPTIONS } from "../src/bridge/methods";
import { showBootFailure } from "../src/bootFailure";
import { installNativeEventEntry, installTransport, webkitTransport, type Transport } from "../src/bridge/transport";

type Posted = { command: string; payload: { method?: string; args?: unknown[]; op?: string } };

/** The desktop road: a message handler answering JSON envelopes. */
function nativeHandler(answer: (m: Posted) => unknown) {
  const posted: Posted[] = [];
  const postMessage = vi.fn(async (text: string) => {
    const m = JSON.parse(text) as Posted;
    posted.push(m);
    try {
      return JSON.stringify({ ok: true, value: answer(m) });
    } catch (e) {
      return JSON.stringify({ ok: false, error: String(e) });
    }
  });
  window.webkit = { messageHandlers: { tarnix: { postMessage } } };
  installTransport(webkitTransport);
  installNativeEventEntry();
  window.api = createApi();
  return posted;
}

afterEach(() => {
  delete window.webkit;
});

describe("window.api", () => {
  let posted: Posted[];
  beforeEach(() => {
    posted = nativeHandler((m) => {
      if (m.command === "window") return m.payload.op === "isFullscreen" ? false : null;
      if (m.payload.method === "getZoom") return 1.25;
      if (m.payload.method === "navGo") return undefined;
      throw `"${m.payload.method}" is not available in this version yet`;
    });
  });

  it("can be awaited and keeps the plain object's own members", async () => {
    const api = window.api;
    expect(await api).toBe(api);
    expect((api as unknown as { then?: unknown }).then).toBeUndefined();
    expect(typeof api.toString).toBe("function");
    expect(api.hasOwnProperty).toBe(Object.prototype.hasOwnProperty);
    expect(posted).toEqual([]);
  });

  it("turns any other name into one bridge call with its arguments in order", async () => {
    await expect(window.api.getZoom()).resolves.toBe(1.25);
    await expect(window.api.navGo("example.org")).resolves.toBeNull();
    expect(posted).toEqual([
      { command: "bridge", payload: { method: "getZoom", args: [] } },
      { command: "bridge", payload: { method: "navGo", args: ["example.org"] } },
    ]);
  });

  it("sends undefined arguments as null, keeps their count, and drops undefined keys inside objects", async () => {
    const unknown = (window.api as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>).notAMethod!;
    await expect(unknown(1, undefined)).rejects.toBe('"notAMethod" is not available in this version yet');
    await expect(window.api.moveTab("ws", "tab", { beforeTabId: undefined })).rejects.toBeTypeOf("string");
    expect(posted.map((p) => p.payload.args)).toEqual([
      [1, null],
      ["ws", "tab", {}],
    ]);
  });

  it("rejects with the native side's text, and with a text when nothing native is there", async () => {
    await expect(window.api.syncSignIn()).rejects.toBe('"syncSignIn" is not available in this version yet');
    delete window.webkit;
    await expect(window.api.getZoom()).rejects.toBe("The native side is not reachable.");
  });

  it.each(["<html>502 Bad Gateway", "", "[1,2]", '{"value":1}', "null"])(
    "rejects a reply %j that is no envelope with a plain text",
    async (reply) => {
      window.webkit = { messageHandlers: { tarnix: { postMessage: async () => reply } } };
      const rejection = await window.api.getZoom().then(
        () => "resolved",
        (e: unknown) => e,
      );
      expect(rejection).toBe("The native side sent an unreadable reply.");
    },
  );

  it("copies only pictures the page holds", async () => {
    await expect(window.api.copyScreenshot("https://evil.example/x.png")).rejects.toBe("Not an image.");
    expect(posted).toEqual([]);
  });

  it("runs window operations through the handler, full screen as a query then the opposite", async () => {
    window.api.minimizeWindow();
    window.api.maximizeWindow();
    window.api.toggleFullscreen();
    await vi.waitFor(() => expect(posted.map((p) => p.payload.op)).toContain("setFullscreen"));
    expect(posted.filter((p) => p.command === "window").map((p) => p.payload)).toEqual([
      { op: "minimize" },
      { op: "toggleMaximize" },
      { op: "isFullscreen" },
      { op: "setFullscreen", value: true },
    ]);
  });
});

describe("native events", () => {
  beforeEach(() => {
    nativeHandler(() => null);
  });

  it("reach every subscriber with the payload alone, until it unsubscribes", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = window.api.onState(a);
    window.api.onState(b);
    await Promise.resolve();
    window.__tbEmit!("tb:state", JSON.stringify({ workspaces: [] }));
    stopA();
    window.__tbEmit!("tb:state", JSON.stringify({ workspaces: [1] }));
    expect(a.mock.calls).toEqual([[{ workspaces: [] }]]);
    expect(b.mock.calls).toEqual([[{ workspaces: [] }], [{ workspaces: [1] }]]);
  });

  it("never reach a callback unsubscribed in the same turn, and leave no listener behind", async () => {
    const removed = vi.fn();
    let registered: ((p: unknown) => void) | null = null;
    const slow: Transport = {
      invoke: webkitTransport.invoke,
      listen: (_e, handler) =>
        new Promise((resolve) => {
          registered = handler;
          setTimeout(() => resolve(removed), 0);
        }),
    };
    installTransport(slow);
    const callback = vi.fn();
    const stop = subscribeEvent("tb:notice", callback);
    stop();
    await vi.waitFor(() => expect(removed).toHaveBeenCalledTimes(1));
    registered!("late");
    expect(callback).not.toHaveBeenCalled();
  });

  it("keep going past a failing listener and an unreadable payload", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const good = vi.fn();
    window.api.onNotice(() => {
      throw new Error("boom");
    });
    window.api.onNotice(good);
    await Promise.resolve();
    window.__tbEmit!("tb:notice", "{not json");
    window.__tbEmit!("tb:notice", JSON.stringify("Saved."));
    expect(good.mock.calls).toEqual([["Saved."]]);
    expect(errors).toHaveBeenCalledTimes(2);
  });

  it("onOpenTab subscribes to nothing", async () => {
    const callback = vi.fn();
    const stop = window.api.onOpenTab(callback);
    window.__tbEmit!("tb:open-tab", "{}");
    expect(typeof stop).toBe("function");
    stop();
    expect(callback).not.toHaveBeenCalled();
  });
});

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sourceFiles(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("the method list", () => {
  it("holds 109 distinct bridge names apart from the 23 local members, and every event has a member", () => {
    expect(new Set(BRIDGE_METHODS).size).toBe(109);
    expect(LOCAL_MEMBERS).toHaveLength(23);
    expect(BRIDGE_METHODS.filter((m) => (LOCAL_MEMBERS as readonly string[]).includes(m))).toEqual([]);
    expect(Object.values(SUBSCRIPTIONS)).toHaveLength(14);
  });

  it("names every member the page's code uses", () => {
    const known = new Set<string>([...BRIDGE_METHODS, ...LOCAL_MEMBERS]);
    const used = new Set<string>();
    for (const file of sourceFiles(join(__dirname, "../src"))) {
      for (const m of readFileSync(file, "utf8").matchAll(/\b(?:api\(\)|window\.api|\ba)\s*\.\s*([A-Za-z]+)\s*\(/g)) {
        used.add(m[1]!);
      }
    }
    expect(used.size).toBeGreaterThan(20);
    expect([...used].filter((name) => !known.has(name))).toEqual([]);
  });
});

describe("the failure block", () => {
  it("replaces the page and shows the error as plain text", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    document.body.innerHTML = '<div id="root"></div>';
    showBootFailure(new Error("<img src=x> could not load"));
    expect(document.querySelector("h2")?.textContent).toBe("Tarnix Browser failed to start");
    expect(document.querySelector("pre")?.textContent).toBe("<img src=x> could not load");
    expect(document.querySelector("img, #root")).toBeNull();
  });
});
