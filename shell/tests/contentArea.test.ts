import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  beginContentSlide,
  collectClipRects,
  resetContentClipState,
  sendContentBounds,
  sendRootContentBounds,
  updateContentClip,
  watchContentClip,
} from "../src/layout/contentArea";
import { cancelGlass, glassState, setGlassOverlay, waitForElementPaint } from "../src/layout/glass";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

type Box = { x: number; y: number; width: number; height: number };

function place(el: Element, b: Box): void {
  el.getBoundingClientRect = () =>
    ({ ...b, left: b.x, top: b.y, right: b.x + b.width, bottom: b.y + b.height, toJSON: () => b }) as DOMRect;
}

function add(parent: Element, b: Box, attrs: Record<string, string> = {}): HTMLElement {
  const el = document.createElement("div");
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  place(el, b);
  parent.append(el);
  return el;
}

const frames = (n: number) => vi.advanceTimersByTimeAsync(17 * n);

let native: ReturnType<typeof fakeNative>;
beforeEach(() => {
  vi.useFakeTimers();
  native = fakeNative({ ...QUIET });
  resetContentClipState();
  cancelGlass();
  document.body.replaceChildren();
  const root = document.createElement("div");
  root.id = "root";
  place(root, { x: 0, y: 0, width: 1024, height: 768 });
  document.body.append(root);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("content bounds", () => {
  it("sends nothing without a content area", async () => {
    sendContentBounds();
    await frames(1);
    expect(native.callsOf("setContentBounds")).toEqual([]);
  });

  it("sends the rounded rectangle, halves upward", async () => {
    const area = add(document.getElementById("root")!, { x: 56.5, y: 40.4, width: 967.5, height: 727.6 }, { "data-content-area": "" });
    sendContentBounds();
    await frames(1);
    expect(native.callsOf("setContentBounds")[0]!.args).toEqual([{ x: 57, y: 40, width: 968, height: 728 }]);
    area.remove();
  });

  it("keeps the wider width while the rail slides and says so, then ends the slide", async () => {
    add(document.getElementById("root")!, { x: 240, y: 40, width: 784, height: 728 }, { "data-content-area": "" });
    const ended = vi.fn();
    window.addEventListener("tb:slide-end", ended);
    beginContentSlide(56); // collapsing: the area will be innerWidth - 56 wide
    sendRootContentBounds();
    await vi.advanceTimersByTimeAsync(230);
    sendRootContentBounds();
    await frames(1);
    expect(native.callsOf("setContentBounds").map((c) => c.args[0])).toEqual([
      { x: 240, y: 40, width: 968, height: 728, sliding: true },
      { x: 240, y: 40, width: 784, height: 728 },
    ]);
    expect(ended).toHaveBeenCalledTimes(1);
    window.removeEventListener("tb:slide-end", ended);
  });
});

describe("clip holes", () => {
  it("takes body-level popups, looks through full-window backdrops, and adds marked elements", () => {
    const menu = add(document.body, { x: 10, y: 50, width: 200, height: 300 });
    menu.style.borderTopLeftRadius = "12px";
    const backdrop = add(document.body, { x: 0, y: 0, width: 1024, height: 768 });
    const wrapper = add(backdrop, { x: 0, y: 0, width: 1000, height: 740 });
    add(wrapper, { x: 300, y: 100, width: 400, height: 20 }, { style: "border-top-left-radius: 50px" });
    add(document.body, { x: 5, y: 5, width: 0, height: 10 });
    const deep = add(add(add(add(add(document.body, { x: 0, y: 0, width: 1024, height: 768 }), { x: 0, y: 0, width: 1024, height: 768 }), { x: 0, y: 0, width: 1024, height: 768 }), { x: 0, y: 0, width: 1024, height: 768 }), { x: 0, y: 0, width: 1024, height: 768 });
    add(deep, { x: 1, y: 1, width: 5, height: 5 });
    const inRoot = add(document.getElementById("root")!, { x: 400, y: 700, width: 300, height: 40 }, { "data-native-hole": "" });
    inRoot.style.borderTopLeftRadius = "8px";
    expect(collectClipRects()).toEqual([
      { x: 10, y: 50, width: 200, height: 300, radius: 12 },
      { x: 300, y: 100, width: 400, height: 20, radius: 10 },
      { x: 400, y: 700, width: 300, height: 40, radius: 8 },
    ]);
  });

  it.each([
    // [box, computed radius, hole]
    [{ x: 0.4, y: 10, width: 9.4, height: 30 }, "12px", { x: 0, y: 10, width: 9, height: 30, radius: 4 }],
    [{ x: 5, y: 5, width: 40, height: 11.4 }, "5.6px", { x: 5, y: 5, width: 40, height: 11, radius: 5 }],
    [{ x: 5, y: 5, width: 40, height: 40 }, "6.5px", { x: 5, y: 5, width: 40, height: 40, radius: 7 }],
    [{ x: 5, y: 5, width: 40, height: 40 }, "", { x: 5, y: 5, width: 40, height: 40, radius: 0 }],
  ])("a hole of %j with radius %j is %j: the radius never exceeds half the rounded smaller side", (box, radius, hole) => {
    const el = add(document.body, box);
    el.style.borderTopLeftRadius = radius;
    expect(collectClipRects()).toEqual([hole]);
  });

  it("sends a shrinking list at once, a growing one once the next frame is painted, and null when the last popup closes", async () => {
    const popup = add(document.body, { x: 10, y: 10, width: 100, height: 100 });
    updateContentClip();
    await vi.advanceTimersByTimeAsync(0);
    expect(native.callsOf("setContentClip")).toEqual([]);
    await frames(1);
    expect(native.callsOf("setContentClip").map((c) => c.args[0])).toEqual([[{ x: 10, y: 10, width: 100, height: 100, radius: 0 }]]);

    place(popup, { x: 20, y: 20, width: 50, height: 50 });
    updateContentClip();
    updateContentClip(); // unchanged: not sent again
    popup.remove();
    updateContentClip();
    await Promise.resolve();
    expect(native.callsOf("setContentClip").map((c) => c.args[0])).toEqual([
      [{ x: 10, y: 10, width: 100, height: 100, radius: 0 }],
      [{ x: 20, y: 20, width: 50, height: 50, radius: 0 }],
      null,
    ]);
  });

  it("follows the page's mutations, a new popup once the frame that lays it out is painted, and at once when it is removed", async () => {
    const stop = watchContentClip();
    const popup = add(document.body, { x: 10, y: 10, width: 100, height: 100 });
    await frames(1);
    expect(native.callsOf("setContentClip")).toHaveLength(1);
    popup.remove();
    await Promise.resolve(); // the observer's batch, no frame
    await Promise.resolve();
    expect(native.callsOf("setContentClip").at(-1)!.args).toEqual([null]);
    stop();
  });
});

describe("the glass", () => {
  const webPage = () => loadStore(appState([workspace({ tabs: [tab({ id: "w", url: "https://a.example/" })], activeTabId: "w" })]));

  it("freezes a picture of a web page, then hides the content webviews", async () => {
    webPage();
    native.answer("captureTab", () => "data:image/jpeg;base64,AAAA");
    void setGlassOverlay(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(glassState.getState()).toEqual({ on: true, shot: "data:image/jpeg;base64,AAAA" });
    expect(native.callsOf("setOverlay")).toEqual([]);
    await vi.advanceTimersByTimeAsync(120);
    expect(native.methods()).toEqual(["captureTab", "setOverlay"]);
    expect(native.callsOf("captureTab")[0]!.args).toEqual([true]);
    expect(native.callsOf("setOverlay")[0]!.args).toEqual([true]);
  });

  it("takes no picture in split view and still hides the content webviews", async () => {
    const a = tab({ id: "a" });
    const b = tab({ id: "b" });
    loadStore(appState([workspace({ tabs: [a, b], activeTabId: "a", splitTabId: "b" })]));
    void setGlassOverlay(true);
    await frames(3);
    expect(glassState.getState()).toEqual({ on: true, shot: null });
    expect(native.methods()).toEqual(["setOverlay"]);
    cancelGlass();
    expect(glassState.getState().on).toBe(false);
  });

  it("on then off before the picture arrives: never turns on, tells the native side false", async () => {
    webPage();
    let deliver: (v: string) => void = () => {};
    native.answer("captureTab", () => new Promise<string>((r) => (deliver = r)));
    void setGlassOverlay(true);
    await vi.advanceTimersByTimeAsync(0);
    const off = setGlassOverlay(false);
    deliver("data:image/jpeg;base64,AAAA");
    await off;
    await vi.advanceTimersByTimeAsync(300);
    expect(glassState.getState().on).toBe(false);
    expect(native.callsOf("setOverlay").map((c) => c.args)).toEqual([[false]]);
  });
});

describe("waitForElementPaint", () => {
  type Entry = { identifier: string; element: Element | null };
  let deliver: (entries: Entry[]) => void = () => {};

  // Element timing as the engine reports it, entries recorded before the observer included.
  beforeEach(() => {
    class FakeObserver {
      static supportedEntryTypes = ["element"];
      constructor(private readonly callback: (list: { getEntries(): Entry[] }) => void) {}
      observe(options: { type: string; buffered?: boolean }) {
        expect(options).toEqual({ type: "element", buffered: true });
        deliver = (entries) => this.callback({ getEntries: () => entries });
      }
      disconnect() {
        deliver = () => {};
      }
    }
    vi.stubGlobal("PerformanceObserver", FakeObserver);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("runs once, on the first paint of its element still in the page", async () => {
    const done = vi.fn();
    waitForElementPaint("newtab", done);
    const logo = add(document.body, { x: 0, y: 0, width: 10, height: 10 });
    const gone = document.createElement("img");
    deliver([{ identifier: "glass", element: logo }, { identifier: "newtab", element: gone }]);
    expect(done).not.toHaveBeenCalled();
    deliver([{ identifier: "newtab", element: logo }]);
    expect(done).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it("runs after 120 ms when nothing paints", async () => {
    const done = vi.fn();
    waitForElementPaint("newtab", done);
    await vi.advanceTimersByTimeAsync(119);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalledTimes(1);
    deliver([{ identifier: "newtab", element: document.body }]);
    expect(done).toHaveBeenCalledTimes(1);
  });
});
