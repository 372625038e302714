// Browser tests of the shell page in headless Chromium, through the stand-in:
// these need what the real core does not answer yet (getInitial with a canned
// state, createTab, switchTab, setOverlay, the window commands) or events it has
// no cause to send (notices, keys from web pages). core.test.mjs runs the rest
// on the real core. The content-area checks run on both: on the real core they
// also read back what the core keeps, the notice coming in by the page's own
// event entry.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserForSuite } from "./browser.mjs";
import { coreLayout, haveCore } from "./core.mjs";
import { openOnCore, standInOpener } from "./opener.mjs";

let browser;
let standIn;
let page;

browserForSuite((b) => (browser = b));
const openOnStandIn = standInOpener(() => browser);

async function open(options) {
  let errors;
  ({ standIn, page, errors } = await openOnStandIn(options));
  return errors;
}

const contentRect = () =>
  page.evaluate(() => {
    const r = document.querySelector("[data-content-area]").getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });

const isBounds = (rect) => (c) => c.method === "setContentBounds" && JSON.stringify(c.args[0]) === JSON.stringify(rect);

// The checks both sides share. `side` has `calls` and `waitForCall` as the stand-in does.

/** The page reports its content area as it measures it; resolves with the rectangle. */
async function reportsContentArea(side, { after = 0 } = {}) {
  const rect = await contentRect();
  assert.ok(rect.width > 0 && rect.height > 0);
  await side.waitForCall(isBounds(rect), { after, what: `setContentBounds ${JSON.stringify(rect)}` });
  return rect;
}

/** A notice toast cuts one hole of its own box and rounded corners; resolves with it. */
async function cutsToastHole(side) {
  const toast = page.getByRole("status");
  await toast.filter({ hasText: "Extensions updated" }).waitFor();
  const box = await toast.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });
  const hole = await side.waitForCall((c) => c.method === "setContentClip" && Array.isArray(c.args[0]), {
    what: "a clip hole",
  });
  assert.equal(hole.args[0].length, 1);
  const [h] = hole.args[0];
  assert.deepEqual({ x: h.x, y: h.y, width: h.width, height: h.height }, box);
  assert.ok(h.radius > 0 && h.radius <= Math.min(h.width, h.height) / 2);
  return h;
}

/** Dismissing the toast closes its hole. */
async function closesToastHole(side) {
  const mark = side.calls.length;
  await page.getByRole("button", { name: "Dismiss" }).click();
  await side.waitForCall((c) => c.method === "setContentClip" && c.args[0] === null, {
    after: mark,
    what: "the hole to close",
  });
}

describe("the shell page", () => {
  it("starts from getInitial, reports its content area and follows tb:state", async () => {
    const errors = await open();
    await standIn.waitForCall((c) => c.method === "getInitial", { what: "getInitial" });
    const focusedTab = (name) => page.getByRole("tab", { name, selected: true });
    await focusedTab("Example Domain").waitFor();

    const rect = await reportsContentArea(standIn);
    // The active tab is a web page: once the web page is back, no shell view covers it.
    await standIn.waitForCall((c) => c.method === "setOverlay" && c.args[0] === false, { what: "setOverlay false" });
    await page.locator("[data-newtab]").waitFor({ state: "detached" });

    // A new snapshot: expanded rail, light theme, an untrusted title.
    const ws = standIn.state.workspaces[0];
    ws.tabs[0].title = '<img src=x onerror="window.__pwned=1">Hello';
    standIn.state.settings.tabRailExpanded = true;
    standIn.state.settings.theme = "light";
    const mark = standIn.calls.length;
    await standIn.publish();

    await focusedTab("<img src=x").waitFor();
    // The rail slides open; the content area is measured once it stands.
    await page.waitForFunction(() => document.querySelector("[data-activity-bar]").getBoundingClientRect().width === 240);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    const wider = await contentRect();
    assert.equal(wider.x, rect.x + 240 - 56);
    await standIn.waitForCall(isBounds(wider), { after: mark, what: "the narrower content area" });

    // A window resize is reported too.
    await page.setViewportSize({ width: 1000, height: 700 });
    await reportsContentArea(standIn, { after: mark });
    assert.deepEqual(errors, []);
  });

  it("cuts a hole for the notice toast and closes it again", async () => {
    await open();
    await standIn.waitForCall((c) => c.method === "getInitial");
    // getInitial leaves before the first render; the toast listens once the root has mounted,
    // which the first overlay decision follows.
    await standIn.waitForCall((c) => c.method === "setOverlay", { what: "setOverlay" });
    await standIn.emit("tb:notice", "Extensions updated");
    await cutsToastHole(standIn);
    await closesToastHole(standIn);
  });

  it("sends shortcuts to the bridge, from the page and from web pages", async () => {
    await open();
    await standIn.waitForCall((c) => c.method === "getInitial");
    const ws = standIn.state.workspaces[0];
    await page.getByRole("tab", { name: "Example Domain", selected: true }).waitFor();

    await page.keyboard.press("Control+t");
    const created = await standIn.waitForCall((c) => c.method === "createTab", { what: "createTab" });
    assert.deepEqual(created.args, [{ workspaceId: ws.id }]);
    // The new blank tab arrives with the next snapshot and shows the new-tab page over the content.
    await page.locator("[data-newtab]").waitFor();
    await standIn.waitForCall((c) => c.method === "setOverlay" && c.args[0] === true, { what: "setOverlay true" });

    // Ctrl+1 from a web page comes as "tb:key"; the first tab comes back.
    const mark = standIn.calls.length;
    await standIn.emit("tb:key", { key: "1", ctrl: true, shift: false, alt: false });
    const switched = await standIn.waitForCall((c) => c.method === "switchTab", { after: mark, what: "switchTab" });
    assert.deepEqual(switched.args, [ws.id, ws.tabs[0].id]);
    await standIn.waitForCall((c) => c.method === "setOverlay" && c.args[0] === false, {
      after: mark,
      what: "setOverlay false",
    });

    await page.keyboard.press("Alt+m");
    await standIn.waitForCall((c) => c.window === "minimize", { what: "the window to minimize" });
  });

  it("shows the failure block when the main script cannot be loaded", { skip: haveCore && "runs on the real core" }, async () => {
    await open({ failPaths: ["/assets/main.js"] });
    await page.getByRole("heading", { name: "Tarnix Browser failed to start" }).waitFor();
    assert.match(await page.locator("pre").innerText(), /\S/);
  });
});


// The same content-area checks on the real core, which keeps what the page reports.
describe("the content area on the real core", { skip: haveCore ? false : "the real core is not built" }, () => {
  let core;
  let side;

  async function openCore() {
    const session = await openOnCore(browser);
    ({ core, page, calls: side } = session);
    const errors = session.errors;
    await side.waitForCall((c) => c.method === "getInitial", { what: "getInitial" });
    await page.locator("[data-content-area]").waitFor();
    return errors;
  }

  afterEach(async () => {
    await page?.close();
    page = undefined;
    if (!core) return;
    const code = await core.close();
    core = undefined;
    assert.equal(code, 0);
  });

  // What the core keeps for a content rectangle in its window (never sliding here).
  const keeps = (rect) => (l) =>
    l.window !== null &&
    l.originX === Math.max(rect.x, 0) &&
    l.originY === Math.max(rect.y, 0) &&
    l.insetRight === Math.max(l.window.width - rect.x - rect.width, 0) &&
    l.insetBottom === Math.max(l.window.height - rect.y - rect.height, 0);

  it("keeps the content area the page reports, and its resize", async () => {
    const errors = await openCore();
    const rect = await reportsContentArea(side);
    await coreLayout(core.url, { until: keeps(rect), what: `the core to keep ${JSON.stringify(rect)}` });

    const mark = side.calls.length;
    await page.setViewportSize({ width: 1000, height: 700 });
    const resized = await reportsContentArea(side, { after: mark });
    assert.notDeepEqual(resized, rect);
    await coreLayout(core.url, { until: keeps(resized), what: `the core to keep ${JSON.stringify(resized)}` });
    assert.deepEqual(errors, []);
  });

  it("keeps the notice toast's hole until it closes", async () => {
    await openCore();
    // The core starts on a first launch; its welcome dialog would lie over the toast.
    const welcome = page.locator("[role=dialog][aria-label='Welcome to Tarnix Browser']");
    await welcome.getByRole("button", { name: "Skip" }).click();
    await welcome.waitFor({ state: "detached" });
    await page.waitForFunction(() => typeof window.__tbEmit === "function");
    await page.evaluate(() => window.__tbEmit("tb:notice", JSON.stringify("Extensions updated")));
    const h = await cutsToastHole(side);
    const kept = await coreLayout(core.url, { until: (l) => l.clipRects.length > 0, what: "the hole in the core" });
    assert.deepEqual(kept.clipRects, [{ x: h.x, y: h.y, width: h.width, height: h.height, radius: h.radius, sliding: false }]);

    await closesToastHole(side);
    await coreLayout(core.url, { until: (l) => l.clipRects.length === 0, what: "the core to drop the hole" });
  });
});
