// Browser tests of the shell page in headless Chromium, through the stand-in:
// these need what the real core does not answer yet (getInitial with a canned
// state, createTab, switchTab, setContentBounds, setContentClip, setOverlay,
// the window commands) or events it has no cause to send (notices, keys from
// web pages). core.test.mjs runs the rest on the real core.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser } from "./browser.mjs";
import { haveCore } from "./core.mjs";
import { DIST, startStandIn } from "./standin.mjs";

let browser;
let standIn;
let page;

before(async () => {
  assert.ok(existsSync(join(DIST, "index.html")), "build the shell page first (npm run build)");
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function open(options) {
  standIn = await startStandIn(options);
  page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.goto(standIn.url);
  return errors;
}

afterEach(async () => {
  await page?.close();
  await standIn?.close();
  page = undefined;
  standIn = undefined;
});

const contentRect = () =>
  page.evaluate(() => {
    const r = document.querySelector("[data-content-area]").getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });

const isBounds = (rect) => (c) => c.method === "setContentBounds" && JSON.stringify(c.args[0]) === JSON.stringify(rect);

describe("the shell page", () => {
  it("starts from getInitial, reports its content area and follows tb:state", async () => {
    const errors = await open();
    await standIn.waitForCall((c) => c.method === "getInitial", { what: "getInitial" });
    const title = page.getByTestId("active-tab-title");
    await title.filter({ hasText: "Example Domain" }).waitFor();

    const rect = await contentRect();
    assert.ok(rect.width > 0 && rect.height > 0);
    await standIn.waitForCall(isBounds(rect), { what: `setContentBounds ${JSON.stringify(rect)}` });
    // The active tab is a web page: once the web page is back, no shell view covers it.
    await standIn.waitForCall((c) => c.method === "setOverlay" && c.args[0] === false, { what: "setOverlay false" });
    await page.locator("[data-unbuilt=NewTabPage]").waitFor({ state: "detached" });

    // A new snapshot: expanded rail, light theme, an untrusted title.
    const ws = standIn.state.workspaces[0];
    ws.tabs[0].title = '<img src=x onerror="window.__pwned=1">Hello';
    standIn.state.settings.sidebarCollapsed = false;
    standIn.state.settings.theme = "light";
    const mark = standIn.calls.length;
    await standIn.publish();

    await title.filter({ hasText: "<img src=x" }).waitFor();
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    const wider = await contentRect();
    assert.equal(wider.x, rect.x + 240 - 56);
    await standIn.waitForCall(isBounds(wider), { after: mark, what: "the narrower content area" });

    // A window resize is reported too.
    await page.setViewportSize({ width: 1000, height: 700 });
    await standIn.waitForCall(isBounds(await contentRect()), { after: mark, what: "the resized content area" });
    assert.deepEqual(errors, []);
  });

  it("cuts a hole for the notice toast and closes it again", async () => {
    await open();
    await standIn.waitForCall((c) => c.method === "getInitial");
    await standIn.emit("tb:notice", "Extensions updated");
    const toast = page.getByRole("status");
    await toast.filter({ hasText: "Extensions updated" }).waitFor();
    const box = await toast.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
    });
    const hole = await standIn.waitForCall((c) => c.method === "setContentClip" && Array.isArray(c.args[0]), {
      what: "a clip hole",
    });
    assert.equal(hole.args[0].length, 1);
    const [h] = hole.args[0];
    assert.deepEqual({ x: h.x, y: h.y, width: h.width, height: h.height }, box);
    assert.ok(h.radius > 0 && h.radius <= Math.min(h.width, h.height) / 2);

    const mark = standIn.calls.length;
    await page.getByRole("button", { name: "Dismiss" }).click();
    await standIn.waitForCall((c) => c.method === "setContentClip" && c.args[0] === null, {
      after: mark,
      what: "the hole to close",
    });
  });

  it("sends shortcuts to the bridge, from the page and from web pages", async () => {
    await open();
    await standIn.waitForCall((c) => c.method === "getInitial");
    const ws = standIn.state.workspaces[0];
    await page.getByTestId("active-tab-title").filter({ hasText: "Example Domain" }).waitFor();

    await page.keyboard.press("Control+t");
    const created = await standIn.waitForCall((c) => c.method === "createTab", { what: "createTab" });
    assert.deepEqual(created.args, [{ workspaceId: ws.id }]);
    // The new blank tab arrives with the next snapshot and shows the new-tab page over the content.
    await page.locator("[data-unbuilt=NewTabPage]").waitFor();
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

