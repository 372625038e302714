// Browser tests of the shell's chrome on the real core, as a user works it:
// tabs from the address input, the rail (switch, drag, pin, group, close,
// reopen), workspaces from the sidebar menu, split view and find in page. Each
// checks what the page shows and what the core then holds. Settings the core
// cannot change yet are written into its data folder before it starts.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join } from "node:path";
import { browserForSuite } from "./browser.mjs";
import { HOST, coreLayout, haveCore } from "./core.mjs";
import { activeOf, coreHolds as holds, coreState, openOnCore } from "./opener.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;
const SHOTS = process.env.TARNIX_SHOTS;

let browser;
let core;
let page;
let calls;
let session;

/** Starts the core on a data folder whose stored settings hold `settings`. */
async function openWith(settings = {}) {
  session = await openOnCore(browser, { settings: { firstLaunchSeen: true, ...settings } });
  ({ core, page, calls } = session);
  await page.locator("[data-activity-bar], [data-top-chrome]").first().waitFor();
  return session.errors;
}

const nativeState = () => coreState(page);
const activeWs = async () => activeOf(await nativeState());
/** Asks the core until `check` holds on its active workspace. */
const coreHolds = (check, what) => holds(page, check, what, activeOf);
const shot = async (name) => SHOTS && page.screenshot({ path: join(SHOTS, `${name}.png`) });
const railTab = (tab) => page.locator(`[data-rail-tab][data-tab-id="${tab.id}"]`);

// Waits until the rail's rows stop gliding (their boxes hold still over a few frames), so a
// drag starts and ends where the rows really are.
async function railSettled() {
  await page.evaluate(() => {
    window.__railBoxes = null;
    window.__railSame = 0;
  });
  await page.waitForFunction(() => {
    const boxes = () => [...document.querySelectorAll("[data-rail-tab]")].map((e) => JSON.stringify(e.getBoundingClientRect())).join();
    const w = window;
    const now = boxes();
    if (w.__railBoxes === now && ++w.__railSame >= 5) return true;
    if (w.__railBoxes !== now) w.__railSame = 0;
    w.__railBoxes = now;
    return false;
  }, undefined, { polling: 50 });
}
const railIds = () => page.locator("[data-rail-tab]").evaluateAll((els) => els.map((e) => e.dataset.tabId));
const activeUrl = (w) => w.tabs.find((t) => t.id === w.activeTabId)?.url;

/** A page in a tab and the find bar opened over it with Ctrl+F; its field. */
async function openFindBar() {
  await tabsAt(["https://a.example/"]);
  await page.locator("#omnibox").click();
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+f");
  const field = page.getByRole("textbox", { name: "Find in page" });
  await field.waitFor();
  return field;
}

async function openFromAddress(text) {
  const box = page.locator("#omnibox");
  await box.click();
  await box.fill(text);
  await box.press("Enter");
}

async function tabsAt(urls) {
  const ws = await activeWs();
  for (const url of urls) await page.evaluate(([id, u]) => window.api.createTab({ workspaceId: id, url: u }), [ws.id, url]);
  return coreHolds((w) => w.tabs.length === ws.tabs.length + urls.length, `${urls.length} more tabs`);
}

describe("the chrome on the real core", { skip }, () => {
  browserForSuite((b) => (browser = b));
  afterEach(async () => {
    if (session) assert.equal(await session.close(), 0);
    session = page = core = undefined;
  });

  it("opens a typed host, a search and an internal page from the address input", async () => {
    const errors = await openWith({ tabRailExpanded: true });
    const start = await activeWs();
    const newTab = page.getByRole("button", { name: "New tab (Ctrl+T)" });

    await newTab.click();
    await coreHolds((w) => w.tabs.length === start.tabs.length + 1, "a new tab");
    await openFromAddress("example.org");
    const typed = await coreHolds((w) => activeUrl(w) === "https://example.org/", "the typed host");
    await page.locator(`[data-tab-id="${typed.activeTabId}"][aria-selected=true]`).waitFor();
    await page.waitForFunction(() => document.getElementById("omnibox").value === "https://example.org/");

    await newTab.click();
    const box = page.locator("#omnibox");
    await box.click();
    await box.fill("cats and dogs");
    const options = page.getByRole("option");
    await options.first().waitFor();
    assert.deepEqual(await options.locator("span.truncate").first().allTextContents(), ['Search for "cats and dogs"']);
    await shot("suggestions");
    await box.press("Enter");
    const searched = await coreHolds((w) => /q=cats\+and\+dogs/.test(activeUrl(w)), "the search");
    await page.waitForFunction((u) => document.getElementById("omnibox").value === u, activeUrl(searched));

    await newTab.click();
    await openFromAddress("tarnix://settings");
    await page.getByRole("tab", { name: "Settings", selected: true }).waitFor();
    await coreHolds((w) => activeUrl(w) === "tarnix://settings", "the internal page");

    // Each typed text went to the core unchanged.
    assert.deepEqual(
      calls.calls.filter((c) => c.method === "navGo").map((c) => c.args),
      [["example.org"], ["cats and dogs"], ["tarnix://settings"]],
    );
    await shot("rail-expanded");
    assert.deepEqual(errors, []);
  });

  it("switches, drags, pins, groups, closes and reopens tabs in the rail", async () => {
    const errors = await openWith({ tabRailExpanded: true });
    let ws = await tabsAt(["https://a.example/", "https://b.example/", "https://c.example/"]);
    const [, a, b, c] = ws.tabs;
    await railTab(a).click();
    await coreHolds((w) => w.activeTabId === a.id, "a.example active");
    assert.equal(await page.locator("#omnibox").inputValue(), "https://a.example/");

    // Drag c onto a: c stands after a's row in the list, so it goes before a.
    await railSettled();
    await railTab(c).dragTo(railTab(a));
    ws = await coreHolds((w) => w.tabs.map((t) => t.id).join() === [ws.tabs[0].id, c.id, a.id, b.id].join(), "c before a");
    await page.waitForFunction((ids) => [...document.querySelectorAll("[data-rail-tab]")].map((e) => e.dataset.tabId).join() === ids, ws.tabs.map((t) => t.id).join());

    // Keyboard path: the focused tab moves one place up.
    await railTab(a).click();
    await page.keyboard.press("Control+Shift+PageUp");
    await coreHolds((w) => w.tabs.map((t) => t.id).slice(1).join() === [a.id, c.id, b.id].join(), "a moved up");

    // Pin b from its menu; it moves to the top of the rail.
    await railTab(b).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Pin tab" }).click();
    await coreHolds((w) => w.tabs.find((t) => t.id === b.id).pinned, "b pinned");
    await page.waitForFunction((id) => document.querySelector("[data-rail-tab]")?.dataset.tabId === id, b.id);
    assert.equal((await railIds())[0], b.id);

    // Dragging the pinned tab onto an unpinned one unpins it first.
    await railSettled();
    await railTab(b).dragTo(railTab(a));
    await coreHolds((w) => !w.tabs.find((t) => t.id === b.id).pinned, "b unpinned by the drop");

    // Into a group from the menu.
    const groupId = await page.evaluate((id) => window.api.createTabGroup(id), ws.id);
    await railTab(c).click({ button: "right" });
    await page.getByRole("menu").getByText("Move to").waitFor();
    const group = (await activeWs()).groups.find((g) => g.id === groupId);
    await page.getByRole("menuitem", { name: group.name, exact: true }).click();
    await coreHolds((w) => w.tabs.find((t) => t.id === c.id).groupId === groupId, "c in the group");

    // Keyboard path to the menu: the focused row's context-menu key.
    await railTab(c).focus();
    await page.keyboard.press("Shift+F10");
    await page.getByRole("menuitem", { name: "Reload" }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Reload");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });

    // Close a with its button, then bring it back.
    await railTab(a).hover();
    await railTab(a).getByRole("button", { name: /^Close tab/ }).click();
    await coreHolds((w) => !w.tabs.some((t) => t.id === a.id), "a closed");
    await railTab(a).waitFor({ state: "detached" });
    await page.locator("body").press("Control+Shift+t");
    const back = await coreHolds((w) => w.tabs.some((t) => t.url === "https://a.example/"), "a reopened");
    await railTab(back.tabs.find((t) => t.url === "https://a.example/")).waitFor();

    // A middle click closes a pinned tab too.
    await railTab(b).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Pin tab" }).click();
    await coreHolds((w) => w.tabs.find((t) => t.id === b.id)?.pinned, "b pinned again");
    await railTab(b).click({ button: "middle" });
    await coreHolds((w) => !w.tabs.some((t) => t.id === b.id), "b closed");
    await shot("rail-after");
    assert.deepEqual(errors, []);
  });

  it("switches workspaces from the sidebar menu of the top-bar layout", async () => {
    const errors = await openWith({ layoutMode: "topbar", sidebarCollapsed: false, activePanel: "menu" });
    const first = await activeWs();
    const made = await page.evaluate(() => window.api.createWorkspace({ name: "Work <b>two</b>", color: "#22c55e" }));
    const second = typeof made === "string" ? made : made.id;
    const row = page.locator(`[data-workspace-row="${second}"]`);
    await row.waitFor();
    assert.match(await row.innerText(), /WORK <B>TWO<\/B>/);
    assert.equal(await row.locator("b").count(), 0);
    await shot("sidebar-menu");
    await row.click();
    const now = await coreHolds((w) => w.id === second, "the second workspace active");
    assert.notEqual(now.id, first.id);
    await page.locator(`[data-workspace-row="${second}"][aria-current=true]`).waitFor();
    assert.deepEqual(errors, []);
  });

  it("moves a tab into a group by dropping it on the group's chip in the top-bar strip, and collapses the group", async () => {
    const errors = await openWith({ layoutMode: "topbar" });
    const ws = await tabsAt(["https://a.example/", "https://b.example/"]);
    const [, a, b] = ws.tabs;
    const groupId = await page.evaluate(([id, tabId]) => window.api.createTabGroup(id).then(async (g) => {
      await window.api.setTabGroup(id, tabId, g);
      return g;
    }), [ws.id, a.id]);
    const chip = page.locator(`[data-group-chip="${groupId}"]`);
    await chip.waitFor();
    const strip = page.locator("[data-strip-tab]");
    await page.locator(`[data-strip-tab][data-tab-id="${b.id}"]`).dragTo(chip);
    await coreHolds((w) => w.tabs.find((t) => t.id === b.id).groupId === groupId, "b in the group");
    await page.locator(`[data-group-chip="${groupId}"][aria-label$=", 2 tabs, expanded"]`).waitFor();
    await chip.click();
    await coreHolds((w) => w.groups.find((g) => g.id === groupId).collapsed, "the group collapsed");
    await page.locator(`[data-strip-tab][data-tab-id="${a.id}"]`).waitFor({ state: "detached" });
    assert.equal(await strip.count(), 1);
    assert.equal(await chip.getAttribute("aria-expanded"), "false");
    assert.deepEqual(errors, []);
  });

  it("splits two tabs by dragging one to a drop zone and resizes them with the divider", async () => {
    const errors = await openWith({ layoutMode: "topbar", splitMode: "horizontal" });
    const ws = await tabsAt(["https://a.example/", "https://b.example/"]);
    const [, a, b] = ws.tabs;
    const stripTab = (tab) => page.locator(`[data-strip-tab][data-tab-id="${tab.id}"]`);
    await stripTab(b).click();
    await coreHolds((w) => w.activeTabId === b.id, "b active");

    // "Split left": the dragged tab becomes the first pane, b its partner.
    const source = stripTab(a);
    const area = await page.locator("[data-content-area]").boundingBox();
    await source.hover();
    await page.mouse.down();
    await page.mouse.move(area.x + 200, area.y + 200, { steps: 4 });
    await page.locator("[data-split-zone=left]").waitFor();
    await shot("drop-zones");
    await page.mouse.move(area.x + 20, area.y + area.height / 2, { steps: 4 });
    await page.mouse.up();
    let split = await coreHolds((w) => w.activeTabId === a.id && w.splitTabId === b.id, "a and b split");
    const layout = await coreLayout(core.url, { until: (l) => l.visibleTabIds.length === 2, what: "two visible panes" });
    assert.deepEqual([...layout.visibleTabIds].sort(), [a.id, b.id].sort());

    // The divider follows the pointer, within a quarter of either edge.
    const divider = page.locator("[data-split-divider]");
    const box = await divider.boundingBox();
    assert.ok(Math.abs(box.x + box.width / 2 - (area.x + area.width * (split.splitRatio ?? 0.5))) <= 1);
    await page.mouse.move(box.x + 2, area.y + 40);
    await page.mouse.down();
    await page.mouse.move(area.x + area.width * 0.6, area.y + 40, { steps: 3 });
    await page.mouse.move(area.x + 5, area.y + 40, { steps: 3 });
    await page.mouse.up();
    split = await coreHolds((w) => Math.abs(w.splitRatio - 0.25) < 1e-9, "the ratio at its lower limit");
    await page.waitForFunction(
      ([x, w]) => {
        const r = document.querySelector("[data-split-divider]").getBoundingClientRect();
        return Math.abs(r.left + r.width / 2 - (x + w * 0.25)) <= 1;
      },
      [area.x, area.width],
    );
    await shot("split");
    await page.getByRole("button", { name: "Close split view" }).click();
    await coreHolds((w) => !w.splitTabId, "no split");
    await divider.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
  });

  it("moves the window only from the drag rows' own surface, not from menus portalled out of them", async () => {
    const errors = await openWith();
    await tabsAt(["https://example.org/"]);
    const drags = () => calls.calls.filter((c) => c.window === "startDrag").length;
    /** Presses at the centre of `box`, moves 8 px with the button down and lets go; the window moves it started. */
    async function pressAndDrag(box) {
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      const before = drags();
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 8, y, { steps: 3 });
      await page.mouse.up();
      // A round trip to the core, so that a window op the page sent has arrived.
      await coreState(page);
      return drags() - before;
    }
    const rail = await page.locator("[data-activity-bar]").boundingBox();
    assert.equal(await pressAndDrag({ x: rail.x, y: rail.y + rail.height / 2, width: rail.width, height: 1 }), 1, "the rail's empty part");

    await page.getByRole("button", { name: "Customize and control" }).first().click();
    assert.equal(await pressAndDrag(await page.getByRole("menu").getByText("Zoom", { exact: true }).boundingBox()), 0, "the app menu's Zoom label");
    await page.keyboard.press("Escape");

    await page.locator("[data-rail-tab]").last().click({ button: "right" });
    const heading = page.getByRole("menu").getByText("Close tabs", { exact: true });
    assert.equal(await pressAndDrag(await heading.boundingBox()), 0, "the tab menu's heading");
    await page.keyboard.press("Escape");

    const box = page.locator("#omnibox");
    await box.click();
    await box.fill("example");
    const row = page.getByRole("option").first();
    await row.waitFor();
    assert.equal(await pressAndDrag(await row.boundingBox()), 0, "an address suggestion row");
    assert.deepEqual(errors, []);
  });

  it("finds in the page from Ctrl+F, steps with Enter and closes with Escape", async () => {
    const errors = await openWith();
    const field = await openFindBar();
    await page.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "Find in page");
    await field.fill("needle");
    await page.getByRole("search").getByText("0/0").waitFor();
    await field.press("Enter");
    await field.press("Shift+Enter");
    await shot("find");
    await field.press("Escape");
    await field.waitFor({ state: "detached" });
    const sent = calls.calls.filter((c) => c.method?.startsWith("findInPage")).map((c) => [c.method, ...c.args]);
    // Escape closes the bar and, as the page's own close, ends the find that ran.
    assert.deepEqual(sent.slice(0, 4), [["findInPage", "needle", true], ["findInPageNext"], ["findInPagePrev"], ["findInPageStop"]]);
    assert.ok(sent.slice(4).every(([m]) => m === "findInPageStop"));
    assert.deepEqual(errors, []);
  });

  it("leaves Enter in the address input to the address while the find bar is open", async () => {
    const errors = await openWith();
    const box = await page.locator("#omnibox").boundingBox();
    const field = await openFindBar();
    await page.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "Find in page");
    await page.keyboard.type("n");
    // At once to the address input, typed at a person's pace: the focus stays where the user put it.
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.type("example.org", { delay: 30 });
    await page.keyboard.press("Enter");
    await coreHolds((w) => activeUrl(w) === "https://example.org/", "the typed host");
    assert.equal(await field.inputValue(), "n");
    const sent = calls.calls.filter((c) => c.method === "navGo" || c.method?.startsWith("findInPage")).map((c) => [c.method, ...c.args]);
    assert.deepEqual(sent.filter(([m]) => m !== "findInPageStop"), [["findInPage", "n", true], ["navGo", "example.org"]]);
    assert.deepEqual(errors, []);
  });

  it("selects the whole address on the click that focuses the input, a caret or a drag after", async () => {
    const server = createServer((req, res) => res.writeHead(200, { "content-type": "text/html" }).end("<title>Target</title>"));
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    try {
      const errors = await openWith();
      const url = `http://127.0.0.1:${server.address().port}/target.html`;
      await tabsAt([url]);
      await page.waitForFunction((u) => document.getElementById("omnibox").value === u, url);
      const input = page.locator("#omnibox");
      const box = await input.boundingBox();
      const y = box.y + box.height / 2;
      // About `chars` characters into the field's text.
      const x = (chars) => box.x + chars * 7;
      const selection = () => input.evaluate((e) => [e.selectionStart, e.selectionEnd, e.value.length]);

      await page.mouse.click(x(10), y);
      await page.keyboard.type("example.org");
      await page.keyboard.press("Enter");
      await coreHolds((w) => activeUrl(w) === "https://example.org/", "the typed host");
      assert.deepEqual(calls.calls.filter((c) => c.method === "navGo").map((c) => c.args), [["example.org"]]);
      await page.waitForFunction(() => document.activeElement?.id !== "omnibox");

      // The next focusing click selects all again; focused already, a click puts the caret where it lands.
      await page.mouse.click(x(5), y);
      const [first, last, length] = await selection();
      assert.deepEqual([first, last], [0, length]);
      await page.mouse.click(x(5), y);
      const [start, end] = await selection();
      assert.ok(start === end && start > 0 && start < length, `a caret inside the text, not ${start}..${end}`);

      // A drag on the focusing press keeps the text it picked.
      await page.keyboard.press("Escape");
      await page.mouse.move(x(2), y);
      await page.mouse.down();
      await page.mouse.move(x(8), y, { steps: 5 });
      await page.mouse.up();
      const [from, to] = await selection();
      assert.ok(from > 0 && to > from && to < length, `a part of the text, not ${from}..${to}`);

      // Keyboard focus selects all as well.
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+l");
      assert.deepEqual(await selection(), [0, length, length]);
      assert.deepEqual(errors, []);
    } finally {
      await new Promise((r) => server.close(r));
    }
  });
});
