// Browser tests of the shell's dialogs and popovers on the real core, as a user
// works them: the workspace form, the shields popup, the command palette, the
// new-tab page and the app menu. Each checks what the page shows and what the
// core then holds; the popovers' holes are read back from the core's layout.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { browserForSuite } from "./browser.mjs";
import { HOST, coreLayout, haveCore } from "./core.mjs";
import { activeOf, coreHolds as coreHoldsOn, coreState, openOnCore } from "./opener.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;
const SHOTS = process.env.TARNIX_SHOTS;

let browser;
let session;
let page;

async function open(settings = {}, sql) {
  session = await openOnCore(browser, { settings: { firstLaunchSeen: true, ...settings }, sql });
  page = session.page;
  await page.locator("[data-top-chrome]").first().waitFor();
  return session;
}

const nativeState = () => coreState(page);
const activeWs = async () => activeOf(await nativeState());
const coreHolds = (check, what) => coreHoldsOn(page, check, what);
const shot = async (name) => SHOTS && page.screenshot({ path: join(SHOTS, `${name}.png`) });
const sqlText = (t) => `'${String(t).replaceAll("'", "''")}'`;

/** Pastes `text` into the element as the clipboard would. */
const paste = (locator, text) =>
  locator.evaluate((el, t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    el.focus();
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);

/** The element's rectangle as the page reports holes. */
const holeOf = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });
const holds = (holes) => (layout) =>
  holes.every((h) => layout.clipRects.some((c) => c.x === h.x && c.y === h.y && c.width === h.width && c.height === h.height)) &&
  layout.clipRects.length === holes.length;

describe("the dialogs and popovers on the real core", { skip }, () => {
  browserForSuite((b) => (browser = b));
  afterEach(async () => {
    if (session) assert.equal(await session.close(), 0);
    session = page = undefined;
  });

  it("creates and edits a workspace with a proxy, timezone and language; refused values change nothing", async () => {
    const { errors } = await open({ layoutMode: "topbar", sidebarCollapsed: false, activePanel: "menu" });
    const before = await nativeState();
    await page.getByRole("button", { name: "New Workspace" }).click();
    const form = page.getByRole("dialog", { name: "New Workspace" });
    await form.waitFor();
    await form.getByLabel("Name", { exact: true }).fill("Research");
    await paste(form.getByLabel("Proxy host"), "socks5://alice:s3cret@127.0.0.1:1081");
    assert.equal(await form.getByLabel("Proxy host").inputValue(), "127.0.0.1");
    assert.equal(await form.getByLabel("Proxy port").inputValue(), "1081");
    assert.equal(await form.getByLabel("Proxy username").inputValue(), "alice");
    assert.equal(await form.getByLabel("Proxy protocol").inputValue(), "socks5");

    const refused = [
      ["Mars Base", "de-DE", "The timezone must be a name like Europe/Berlin."],
      ["Europe/Berlin", "de DE", "The language must be a code like de-DE."],
    ];
    for (const [zone, language, text] of refused) {
      await form.getByLabel("Timezone").fill(zone);
      await form.getByLabel("Language").fill(language);
      await form.getByRole("button", { name: "Create workspace" }).click();
      await form.getByRole("alert").filter({ hasText: text }).waitFor();
      assert.equal(await form.getByRole("alert").innerText(), text);
      assert.equal((await nativeState()).workspaces.length, before.workspaces.length, `${zone} / ${language} made nothing`);
    }
    await form.getByLabel("Language").fill("de-DE");
    await shot("workspace-form");
    await form.getByRole("button", { name: "Create workspace" }).click();
    await form.waitFor({ state: "detached" });
    const made = (await coreHolds((s) => s.workspaces.some((w) => w.name === "Research"), "the new workspace")).workspaces.find(
      (w) => w.name === "Research",
    );
    assert.deepEqual(
      { ...made.proxy, timezoneManual: undefined, timezone: undefined },
      { protocol: "socks5", host: "127.0.0.1", port: 1081, username: "alice", password: "s3cret", timezoneManual: undefined, timezone: undefined },
    );
    assert.equal(made.timezone, "Europe/Berlin");
    assert.equal(made.locale, "de-DE");

    // Edit from the sidebar menu: a refused timezone changes nothing, then the proxy goes and the zone changes.
    const row = page.locator(`[data-workspace-row="${made.id}"]`);
    await row.hover();
    await row.getByRole("button", { name: "Edit workspace" }).click();
    const edit = page.getByRole("dialog", { name: "Edit Workspace" });
    await edit.waitFor();
    assert.equal(await edit.getByLabel("Timezone").inputValue(), "Europe/Berlin");
    assert.equal(await edit.getByLabel("Proxy host").inputValue(), "127.0.0.1");
    await edit.getByLabel("Timezone").fill("Mars Base");
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.getByRole("alert").filter({ hasText: "The timezone must be a name like Europe/Berlin." }).waitFor();
    const unchanged = (await nativeState()).workspaces.find((w) => w.id === made.id);
    assert.equal(unchanged.timezone, "Europe/Berlin");
    assert.equal(unchanged.proxy.host, "127.0.0.1");
    await edit.getByLabel("Timezone").fill("Asia/Tokyo");
    await edit.getByLabel("Proxy host").fill("");
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.waitFor({ state: "detached" });
    await coreHolds((s) => {
      const w = s.workspaces.find((x) => x.id === made.id);
      return w.timezone === "Asia/Tokyo" && w.proxy === null && w.locale === "de-DE";
    }, "the edited workspace");
    assert.deepEqual(errors, []);
  });

  it("changes a site's shields and shows its counters; the popup cuts its hole and closes on Escape", async () => {
    const { errors } = await open();
    const ws = await activeWs();
    await page.evaluate((id) => window.api.createTab({ workspaceId: id, url: "https://www.shields.example/page" }), ws.id);
    const info = page.getByRole("button", { name: "View site information" });
    await info.click();
    const popup = page.getByRole("dialog", { name: "Site shields" });
    await popup.getByText("shields.example", { exact: true }).waitFor();
    assert.equal(await popup.locator("[data-shield-total]").innerText(), "0");
    assert.equal(await popup.getByRole("button", { name: "Reset" }).count(), 0);

    const hole = await holeOf(popup);
    await coreLayout(session.core.url, { until: holds([hole]), what: "the popup's hole" });

    // One switch: the core keeps it for the site with "www.", the row gets its badge.
    await popup.getByRole("switch", { name: "Block 3rd-party cookies" }).click();
    await popup.locator("[data-shield-switch=blockThirdPartyCookies]").getByText("site", { exact: true }).waitFor();
    await popup.getByRole("button", { name: "Reset" }).waitFor();
    const rules = await page.evaluate((id) => window.api.getShieldRules(id, "https://www.shields.example"), ws.id);
    assert.equal(rules.effective.blockThirdPartyCookies, true);
    assert.equal(await popup.getByRole("switch", { name: "Block 3rd-party cookies" }).getAttribute("aria-checked"), "true");

    // Counters follow the events of this site (without "www.") only.
    await page.waitForFunction(() => typeof window.__tbEmit === "function");
    const emit = (origin, stats) =>
      page.evaluate(([id, o, s]) => window.__tbEmit("tb:shield-stats", JSON.stringify({ workspaceId: id, tabId: "", origin: o, stats: s })), [ws.id, origin, stats]);
    await emit("https://other.example", { videosBlocked: 9, scriptsBlocked: 0, httpsUpgrades: 0, thirdPartyCookiesBlocked: 0 });
    await emit("https://shields.example", { videosBlocked: 1, scriptsBlocked: 5, httpsUpgrades: 2, thirdPartyCookiesBlocked: 3 });
    await popup.locator("[data-shield-total]").filter({ hasText: /^6$/ }).waitFor();
    assert.equal(await popup.locator("[data-shield-tile=Scripts]").innerText(), "5\nScripts");
    await shot("shields");

    await popup.getByRole("button", { name: "Reset" }).click();
    await popup.getByRole("button", { name: "Reset" }).waitFor({ state: "detached" });
    assert.equal((await page.evaluate((id) => window.api.getShieldRules(id, "https://www.shields.example"), ws.id)).siteOverride, null);

    await page.keyboard.press("Escape");
    await popup.waitFor({ state: "detached" });
    await coreLayout(session.core.url, { until: holds([]), what: "the hole gone" });
    assert.deepEqual(errors, []);
  });

  it("finds a tab, a bookmark and a history entry in the palette and opens each", async () => {
    const visited = Date.now() - 60_000;
    const { errors } = await open({}, (start) => [
      `INSERT INTO history (profile_id, url, title, visited_at) VALUES (${sqlText(start.activeWorkspaceId)}, 'https://history.example/visited', 'Visited walrus facts', ${visited})`,
    ]);
    const ws = await activeWs();
    const a = page.evaluate.bind(page);
    await a((id) => window.api.createTab({ workspaceId: id, url: "https://tabs.example/otter" }), ws.id);
    await a((id) => window.api.createTab({ workspaceId: id, url: "https://tabs.example/beaver" }), ws.id);
    await a((id) => window.api.addBookmark({ workspaceId: id, title: "Narwhal reading", url: "https://bookmarks.example/narwhal" }), ws.id);
    const s = await coreHolds((st) => st.workspaces[0].tabs.length === ws.tabs.length + 2, "two more tabs");
    const otter = s.workspaces[0].tabs.find((t) => t.url.endsWith("/otter"));

    const palette = page.getByRole("dialog", { name: "Command palette" });
    const search = palette.getByRole("textbox", { name: "Search" });
    // A tab: typed, then chosen with the arrows and Enter.
    await page.keyboard.press("Control+k");
    await search.fill("otter");
    await palette.getByRole("option").filter({ hasText: "https://tabs.example/otter" }).first().waitFor();
    const options = await palette.getByRole("option").allInnerTexts();
    assert.equal(options[0], 'Search the web for "otter"', "a word without a dot is a web search, first");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await palette.waitFor({ state: "detached" });
    await coreHolds((st) => st.workspaces[0].activeTabId === otter.id, "the otter tab active");

    // A bookmark and a history entry, each under its heading, opened with the mouse.
    for (const [typed, heading, url] of [
      ["narwhal", "Bookmarks", "https://bookmarks.example/narwhal"],
      ["walrus", "History", "https://history.example/visited"],
    ]) {
      await page.keyboard.press("Control+k");
      await search.fill(typed);
      await palette.getByText(heading, { exact: true }).waitFor();
      if (heading === "History") await shot("palette");
      await palette.getByRole("option").filter({ hasText: url }).click();
      await palette.waitFor({ state: "detached" });
      await coreHolds((st) => st.workspaces[0].tabs.some((t) => t.url === url && t.id === st.workspaces[0].activeTabId), `${url} open`);
    }
    assert.deepEqual(errors, []);
  });

  it("lists recent sites on the new-tab page and opens one", async () => {
    const now = Date.now();
    const { errors } = await open({}, (start) =>
      ["https://first.example/", "https://second.example/"].map(
        (url, i) =>
          `INSERT INTO history (profile_id, url, title, visited_at) VALUES (${sqlText(start.activeWorkspaceId)}, ${sqlText(url)}, '', ${now - (i + 1) * 120_000})`,
      ),
    );
    const ws = await activeWs();
    assert.ok(ws.tabs.some((t) => t.id === ws.activeTabId && t.url === "about:tbrowser"), "the start tab is blank");
    const sites = page.getByRole("region", { name: "Recent sites" });
    await sites.locator("[data-recent-site]").first().waitFor();
    assert.deepEqual(
      await sites.locator("[data-recent-site]").evaluateAll((els) => els.map((e) => e.dataset.recentSite)),
      ["https://first.example/", "https://second.example/"],
    );
    await shot("newtab");
    const second = sites.locator('[data-recent-site="https://second.example/"]');
    assert.match(await second.innerText(), /^https:\/\/second\.example\/\s+4m ago/);
    await second.getByRole("button").first().click();
    await coreHolds((st) => st.workspaces[0].tabs.find((t) => t.id === st.workspaces[0].activeTabId).url === "https://second.example/", "the site open");
    assert.deepEqual(errors, []);
  });

  it("cuts holes for the app menu and its submenu, and closes them on Escape and on an outside click", async () => {
    const { errors } = await open();
    const ws = await activeWs();
    await page.evaluate((id) => window.api.createTab({ workspaceId: id, url: "https://menu.example/" }), ws.id);
    await page.getByRole("button", { name: "View site information" }).waitFor();
    const button = page.getByRole("button", { name: "Customize and control Tarnix Browser" });
    await button.click();
    const menu = page.getByRole("menu", { name: "App menu" });
    await menu.waitFor();
    await coreLayout(session.core.url, { until: holds([await holeOf(menu)]), what: "the menu's hole" });

    await menu.getByRole("menuitem", { name: "History" }).first().hover();
    const sub = page.getByRole("menu", { name: "History" });
    await sub.waitFor();
    await coreLayout(session.core.url, { until: holds([await holeOf(menu), await holeOf(sub)]), what: "both holes" });
    await shot("app-menu");

    // Escape closes the submenu first, then the menu.
    await page.keyboard.press("Escape");
    await sub.waitFor({ state: "detached" });
    await menu.waitFor();
    await coreLayout(session.core.url, { until: holds([await holeOf(menu)]), what: "the submenu's hole gone" });
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await coreLayout(session.core.url, { until: holds([]), what: "no holes" });

    // A press outside the panel closes it; a press inside does not.
    await button.click();
    await menu.waitFor();
    await menu.getByText("Zoom").click();
    await menu.waitFor();
    const area = await page.locator("[data-content-area]").boundingBox();
    await page.mouse.click(area.x + 40, area.y + area.height - 40);
    await menu.waitFor({ state: "detached" });
    await coreLayout(session.core.url, { until: holds([]), what: "no holes after the outside click" });
    assert.deepEqual(errors, []);
  });
});
