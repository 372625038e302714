// Browser tests of the internal pages on the real core, as a user works them:
// settings and their search, the backup panel, workspaces, bookmarks and the
// reading list, a long history, downloads and extensions. Each checks what the
// page shows and what the core then holds, and, where it keeps it, what a
// reopened data folder still has. File dialogs are answered through
// TARNIX_E2E_DIALOGS; rows the core cannot make here (downloads) are written
// into its data folder before it starts.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser } from "./browser.mjs";
import { HOST, haveCore, startCore } from "./core.mjs";
import { openOnCore, seededDataDir } from "./opener.mjs";
import { DIST } from "./standin.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;
const SHOTS = process.env.TARNIX_SHOTS;

let browser;
let session;
let core;
let page;
let errors;
const folders = [];

const freshFolder = (what) => {
  const dir = mkdtempSync(join(tmpdir(), `tarnix-pages-${what}-`));
  folders.push(dir);
  return dir;
};
const sql = (dataDir, text) => execFileSync("sqlite3", [join(dataDir, "tarnix.db"), text], { encoding: "utf8" });

/** A data folder the core has made once, with the welcome dialog already seen. */
async function preparedFolder(settings = {}) {
  const { dataDir, startState } = await seededDataDir({ firstLaunchSeen: true, ...settings });
  folders.push(dataDir);
  return { dataDir, ws: startState.workspaces[0] };
}

/** Starts the core on `dataDir` and opens the page; `dialogs` answers its file dialogs. */
async function openCore(dataDir, { dialogs } = {}) {
  session = await openOnCore(browser, { dataDir, env: dialogs ? { TARNIX_E2E_DIALOGS: JSON.stringify(dialogs) } : {} });
  ({ core, page, errors } = session);
  await page.locator("[data-activity-bar], [data-top-chrome]").first().waitFor();
}

async function stopCore() {
  const open = session;
  session = core = page = undefined;
  if (open) assert.equal(await open.close(), 0);
}

/** The core's own state, read through the running core. */
const nativeState = () => page.evaluate(() => window.api.getInitial().then((i) => i.state));
const call = (method, ...args) => page.evaluate(([m, a]) => window.api[m](...a), [method, args]);

/** Asks the core until `check` holds on its state. */
async function coreHolds(check, what) {
  for (let i = 0; i < 100; i++) {
    const s = await nativeState();
    if (check(s)) return s;
    await page.waitForTimeout(30);
  }
  assert.fail(`the core never held ${what}: ${JSON.stringify(await nativeState()).slice(0, 2000)}`);
}
async function listHolds(method, args, check, what) {
  for (let i = 0; i < 100; i++) {
    const list = await call(method, ...args);
    if (check(list)) return list;
    await page.waitForTimeout(30);
  }
  assert.fail(`${method} never answered ${what}`);
}

const shot = async (name) => SHOTS && page.screenshot({ path: join(SHOTS, `${name}.png`) });

async function openPage(address, marker) {
  await call("navGo", address);
  await page.locator(marker).first().waitFor();
}

const settingsSearch = () => page.getByRole("textbox", { name: "Search settings" });
const headerTitle = () => page.locator("[data-settings-page] header h1").innerText();
const shownCards = () => page.locator("[data-settings-section]").evaluateAll((els) => els.map((e) => e.dataset.settingsSection));

describe("the internal pages on the real core", { skip }, () => {
  before(async () => {
    assert.ok(existsSync(join(DIST, "index.html")), "build the shell page first (npm run build)");
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await stopCore();
    for (const dir of folders.splice(0)) rmSync(dir, { recursive: true, force: true });
  });

  it("finds every entry from the settings search and opens it with Enter", async () => {
    const { dataDir } = await preparedFolder();
    await openCore(dataDir);
    await openPage("tarnix://settings", "[data-settings-page]");
    assert.deepEqual(await shownCards(), ["Sync", "Import from browser"]);

    // [query, title the header then shows, cards drawn (null: a page of its own)]
    const cases = [
      ["autofill", "Autofill and passwords", ["Autofill and passwords"]],
      ["proxy", "Privacy and security", ["Privacy & Security", "Workspace privacy"]],
      ["memory saver", "Performance", ["Performance"]],
      ["openai", "AI", ["AI Provider"]],
      ["DARK", "Appearance", ["Appearance", "Context Menu"]],
      ["bing", "Search engine", ["Search engine"]],
      ["restore session", "On startup", ["On startup"]],
      ["folder location", "Downloads", ["Downloads"]],
      ["backup", "You and sync", ["Sync", "Import from browser"]],
      ["account", "Workspaces & profiles", null],
      ["favorites", "Bookmarks", null],
      ["visited", "History", null],
      ["web store", "Extensions", null],
      ["tweaks", "Boosts", null],
      ["update", "About Tarnix Browser", null],
    ];
    for (const [query, title, cards] of cases) {
      await settingsSearch().fill(query);
      await settingsSearch().press("Enter");
      await page.waitForFunction((t) => document.querySelector("[data-settings-page] header h1")?.textContent === t, title);
      if (cards) assert.deepEqual(await shownCards(), cards, query);
      // Moving between entries keeps the search text and opens no tab.
      assert.equal(await settingsSearch().inputValue(), query);
    }
    const s = await nativeState();
    assert.equal(s.workspaces[0].tabs.filter((t) => t.url.startsWith("tarnix://")).length, 1);

    await settingsSearch().fill("zzz");
    await page.getByText("No matching settings").waitFor();
    await settingsSearch().press("Escape");
    assert.equal(await settingsSearch().inputValue(), "");
    assert.equal(await headerTitle(), "About Tarnix Browser");
    await shot("about");
    await openPage("tarnix://settings/ai", "[data-settings-section='AI Provider']");
    await shot("ai");
    assert.deepEqual(errors, []);
  });

  it("writes each settings row to the core, and a reopened data folder keeps them", async () => {
    const { dataDir } = await preparedFolder();
    await openCore(dataDir);
    await openPage("tarnix://settings/privacy", "[data-settings-section='Privacy & Security']");
    await page.getByRole("switch", { name: "Pop-up blocker" }).click();
    await page.getByRole("switch", { name: "HTTPS-Only mode" }).click();
    await page.getByRole("combobox", { name: "Block video loads" }).selectOption("custom");
    const box = page.getByRole("textbox", { name: "Custom domains" });
    await box.fill("  HTTPS://WWW.Videos.Example/watch?v=1 \n\nvideos.example\nclips.example");
    await page.getByRole("switch", { name: "Pop-up blocker" }).focus();
    await coreHolds(
      (s) => JSON.stringify(s.settings.videoBlockCustomHosts) === '["videos.example","clips.example"]',
      "the custom hosts",
    );
    await page.locator("[data-video-summary]").getByText("Custom · videos.example, clips.example · Autoplay blocked").waitFor();
    await page.getByRole("combobox", { name: "DNS resolver" }).selectOption("quad9");
    await shot("settings-privacy");

    await openPage("tarnix://settings/browsing", "[data-settings-section='Search engine']");
    await page.getByRole("combobox", { name: "Search engine used in the address bar" }).selectOption("bing");
    await openPage("tarnix://settings/performance", "[data-settings-section='Performance']");
    await page.getByRole("combobox", { name: "Archive after" }).selectOption("240");
    await openPage("tarnix://settings/startup", "[data-settings-section='On startup']");
    const home = page.getByRole("textbox", { name: "Home page" });
    await home.fill("");
    await page.getByRole("switch", { name: "Continue where you left off" }).click();
    const held = await coreHolds(
      (s) => s.settings.searchEngine === "bing" && s.settings.restoreSessionOnStartup === false,
      "the search engine and the start-up switch",
    );
    assert.equal(held.settings.blockPopups, false);
    assert.equal(held.settings.httpsOnlyMode, true);
    assert.equal(held.settings.archiveMinutes, 240);
    assert.equal(held.settings.homePage, "");
    assert.deepEqual(held.workspaces[0].dns, { mode: "quad9" });
    // The switch shows what the core sent back.
    assert.equal(await page.getByRole("switch", { name: "Continue where you left off" }).getAttribute("aria-checked"), "false");

    await stopCore();
    const again = await startCore({ env: { TARNIX_DATA_DIR: dataDir } });
    const kept = again.startState.settings;
    assert.deepEqual(
      [kept.blockPopups, kept.httpsOnlyMode, kept.searchEngine, kept.archiveMinutes, kept.homePage, kept.videoSiteBlockMode],
      [false, true, "bing", 240, "", "custom"],
    );
    assert.deepEqual(kept.videoBlockCustomHosts, ["videos.example", "clips.example"]);
    assert.deepEqual(again.startState.workspaces[0].dns, { mode: "quad9" });
    assert.equal(await again.close(), 0);
  });

  it("exports a backup from the panel that restores in a fresh data folder", async () => {
    const { dataDir, ws } = await preparedFolder();
    const file = join(freshFolder("backup"), "tarnix-backup.json");
    await openCore(dataDir, { dialogs: [null, file] });
    await call("addBookmark", { workspaceId: ws.id, title: "Kept page", url: "https://kept.example/" });
    await call("createWorkspace", { name: "Travel", color: "#22c55e", icon: "globe" });
    await coreHolds((s) => s.workspaces.length === 2, "the second workspace");
    await openPage("tarnix://settings", "[data-backup-panel]");

    // The first save dialog is cancelled: neither text.
    await page.getByRole("button", { name: "Export backup" }).click();
    await page.getByRole("button", { name: "Export backup", disabled: false }).waitFor();
    assert.equal(await page.locator("[data-backup-panel] .text-success, [data-backup-panel] .text-danger").count(), 0);
    await page.getByRole("button", { name: "Export backup" }).click();
    await page.getByText(`Saved to ${file}`).waitFor();
    await shot("backup-exported");
    const saved = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(saved.format, "tbrowser-backup");
    await stopCore();

    const { dataDir: fresh } = await preparedFolder();
    const notBackup = join(freshFolder("other"), "other.json");
    writeFileSync(notBackup, JSON.stringify({ hello: "world" }));
    await openCore(fresh, { dialogs: [notBackup, file] });
    await openPage("tarnix://settings", "[data-backup-panel]");
    const questions = [];
    page.on("dialog", (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await page.getByRole("button", { name: "Restore from file" }).click();
    await page.getByText("This file is not a Tarnix backup.").waitFor();
    await page.getByRole("button", { name: "Restore from file" }).click();
    await page.getByText(/^Restored 2 workspaces, 1 bookmark/).waitFor();
    assert.match(questions[0], /^Restore from backup\? Workspaces, bookmarks, history, and settings/);
    const s = await coreHolds((st) => st.workspaces.some((w) => w.name === "Travel"), "the restored workspace");
    assert.ok(s.workspaces.length >= 2);
    const marks = await call("listBookmarks", null);
    assert.deepEqual(marks.map((b) => b.url), ["https://kept.example/"]);
    assert.deepEqual(errors, []);
  });

  it("switches, mutes, edits and deletes workspaces from the workspaces page", async () => {
    const { dataDir } = await preparedFolder();
    await openCore(dataDir);
    await call("createWorkspace", { name: "Second", color: "#ff6b6b", icon: "globe" });
    const two = await coreHolds((s) => s.workspaces.length === 2, "two workspaces");
    const [first, second] = two.workspaces;
    await call("switchWorkspace", first.id);
    await coreHolds((s) => s.activeWorkspaceId === first.id, "the first workspace active");
    await openPage("tarnix://settings/profiles", "[data-workspaces-page]");
    assert.equal(await headerTitle(), "Workspaces & profiles");
    assert.equal(await page.locator("[data-nav-entry=workspaces]").getAttribute("aria-current"), "page");
    const row = (w) => page.locator(`[data-workspace-row="${w.id}"]`);
    await row(second).getByText("SECOND").waitFor();
    await row(second).getByText("DIRECT · Detecting…").waitFor();

    await row(second).hover();
    await row(second).getByRole("button", { name: "Mute workspace" }).click();
    await coreHolds((s) => s.workspaces.find((w) => w.id === second.id).muted === true, "the muted workspace");
    await row(second).getByRole("button", { name: "Unmute" }).waitFor();

    // Edit opens the workspace form on that workspace.
    await row(second).getByRole("button", { name: "Edit" }).click();
    await page.locator("[data-unbuilt^=WorkspaceForm], [role=dialog]").first().waitFor();
    await page.keyboard.press("Escape");
    await shot("workspaces");

    await row(second).hover();
    await row(second).getByRole("button", { name: "Delete workspace" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete SECOND?" });
    await dialog.getByRole("button", { name: "Delete" }).click();
    const one = await coreHolds((s) => s.workspaces.length === 1, "one workspace");
    assert.equal(one.workspaces[0].id, first.id);
    await row(second).waitFor({ state: "detached" });
    // With one workspace left it cannot be deleted.
    assert.equal(await row(first).getByRole("button", { name: "Delete workspace" }).isDisabled(), true);

    await stopCore();
    const again = await startCore({ env: { TARNIX_DATA_DIR: dataDir } });
    assert.deepEqual(again.startState.workspaces.map((w) => w.id), [first.id]);
    assert.equal(await again.close(), 0);
  });

  it("lists, searches, moves, marks and removes bookmarks, and a reopened data folder keeps it", async () => {
    const { dataDir, ws } = await preparedFolder();
    await openCore(dataDir);
    const add = (b) => call("addBookmark", { workspaceId: ws.id, ...b });
    await add({ title: "Rust book", url: "https://doc.rust-lang.org/book/", folder: "Docs" });
    await add({ title: "Cat pictures", url: "https://cats.example/" });
    await add({ title: "Shared news", url: "https://news.example/", workspaceId: null });
    await add({ title: "Long read", url: "https://longread.example/essay", readLater: true });
    await openPage("tarnix://bookmarks", "[data-bookmarks-page]");
    const page$ = page.locator("[data-bookmarks-page]");
    await page$.getByText("Cat pictures").waitFor();
    await page$.getByText("Shared news").waitFor();
    assert.equal(await page$.getByText("Long read").count(), 0, "reading-list items are on their own tab");
    assert.equal(await page.locator("[data-reading-badge]").innerText(), "1");

    await page$.getByRole("textbox", { name: "Search bookmarks" }).fill("CATS");
    await page$.getByText("Shared news").waitFor({ state: "detached" });
    await page$.getByRole("textbox", { name: "Search bookmarks" }).fill("");

    // Into the folder through the row's right-click menu.
    await page$.getByText("Cat pictures").click({ button: "right" });
    const menu = page.locator("[data-bookmark-menu]");
    await menu.getByRole("menuitem", { name: "DOCS" }).click();
    const cats = async () => (await call("listBookmarks", ws.id)).find((b) => b.url === "https://cats.example/");
    for (let i = 0; i < 50 && (await cats()).folder !== "Docs"; i++) await page.waitForTimeout(30);
    assert.equal((await cats()).folder, "Docs");
    await page$.locator("[data-folder=Docs] button").first().click();
    await page$.locator("[data-folder=Docs]").getByText("Cat pictures").waitFor();
    await shot("bookmarks");

    // Reading list: mark the entry read.
    await page$.getByRole("tab", { name: /Reading list/ }).click();
    await page$.getByRole("button", { name: "Mark read" }).click();
    await page$.getByRole("button", { name: "Mark unread" }).waitFor();
    const read = (await call("listBookmarks", ws.id)).find((b) => b.url === "https://longread.example/essay");
    assert.equal(typeof read.readAt, "number");

    // Delete from the menu.
    await page$.getByRole("tab", { name: /Bookmarks/ }).click();
    await page$.getByText("Shared news").click({ button: "right" });
    await menu.getByRole("menuitem", { name: "Delete" }).click();
    await page$.getByText("Shared news").waitFor({ state: "detached" });

    await stopCore();
    const again = await startCore({ env: { TARNIX_DATA_DIR: dataDir } });
    assert.equal(await again.close(), 0);
    const rows = sql(dataDir, "SELECT url || '|' || IFNULL(folder, '') || '|' || (read_at IS NOT NULL) FROM bookmarks ORDER BY url");
    assert.deepEqual(rows.trim().split("\n"), [
      "https://cats.example/|Docs|0",
      "https://doc.rust-lang.org/book/|Docs|0",
      "https://longread.example/essay||1",
    ]);
  });

  it("scrolls the newest 500 of 10,000 visits, drawing only the rows in view, and clears them", async () => {
    const { dataDir, ws } = await preparedFolder();
    const seed = join(freshFolder("seed"), "visits.json");
    const history = Array.from({ length: 10_000 }, (_, i) => ({
      workspaceId: ws.id,
      url: `https://visit${i}.example/`,
      title: `Visit number ${i}`,
    }));
    writeFileSync(seed, JSON.stringify({ format: "tbrowser-backup", version: 1, workspaces: [{ id: ws.id, name: ws.name, tabs: [] }], history }));
    await openCore(dataDir, { dialogs: [seed] });
    const restored = await call("restoreBackup");
    assert.equal(restored.imported.history, 10_000);
    await openPage("tarnix://history", "[data-history-row]");

    const list = page.getByRole("list", { name: "History" });
    // The newest 500 visits that the page asks for, each a fixed height; only a screenful drawn.
    const rows = async () => page.locator("[data-history-row]").count();
    await page.waitForFunction(() => document.querySelector("[data-virtual-list] > div").style.height === `${500 * 52}px`);
    assert.ok((await rows()) < 60, `drew ${await rows()} rows`);
    for (const fraction of [0.25, 0.5, 0.75, 1]) {
      await list.evaluate((el, f) => (el.scrollTop = f * el.scrollHeight), fraction);
      await page.waitForFunction(() => {
        const el = document.querySelector("[data-virtual-list]");
        const last = [...el.querySelectorAll("[role=listitem]")].at(-1);
        return last && parseFloat(last.style.top) + 52 >= el.scrollTop + el.clientHeight;
      });
      assert.ok((await rows()) < 60);
    }
    await list.getByText("Visit number 9500", { exact: true }).waitFor();
    await shot("history-bottom");
    await list.evaluate((el) => (el.scrollTop = 0));
    await page.getByRole("textbox", { name: "Search history" }).fill("NUMBER 9999");
    await list.getByText("Visit number 9999").waitFor();
    assert.equal(await rows(), 1);

    await page.getByRole("button", { name: "Clear history" }).click();
    await page.getByText("No history yet").waitFor();
    await listHolds("listHistory", [ws.id, 10], (l) => l.length === 0, "no visits");
    assert.deepEqual(errors, []);
  });

  it("lists, searches and removes downloads, marks deleted files, and a reopened data folder keeps it", async () => {
    const { dataDir, ws } = await preparedFolder();
    const files = freshFolder("files");
    const kept = join(files, "report.pdf");
    writeFileSync(kept, "pdf");
    const now = Date.now();
    const day = 86_400_000;
    const rows = [
      ["dl_kept", "report.pdf", kept, "https://files.example/report.pdf", 3, 3, "completed", now - 1000],
      ["dl_gone", "photo.png", join(files, "photo.png"), "https://img.example/photo.png", 10, 10, "completed", now - 2000],
      ["dl_fail", "setup.exe", join(files, "setup.exe"), "https://get.example/setup.exe", 100, 40, "interrupted", now - day],
    ];
    for (const [id, name, path, url, total, got, state, at] of rows) {
      sql(dataDir, `INSERT INTO downloads (id, profile_id, filename, save_path, url, total_bytes, received_bytes, state, started_at, ended_at)
        VALUES ('${id}', '${ws.id}', '${name}', '${path}', '${url}', ${total}, ${got}, '${state}', ${at}, ${at + 500})`);
    }
    await openCore(dataDir);
    await openPage("tarnix://downloads", "[data-download]");
    const card = (id) => page.locator(`[data-download="${id}"]`);
    await card("dl_gone").getByText("Deleted").waitFor();
    await card("dl_fail").getByText("Failed").waitFor();
    assert.equal(await card("dl_kept").getByRole("button", { name: "Show in folder" }).count(), 1);
    assert.equal(await card("dl_gone").getByRole("button", { name: "Show in folder" }).count(), 0);
    assert.deepEqual(await page.locator("[data-settings-page] h2").allInnerTexts(), ["Today", "Yesterday"]);
    await shot("downloads");

    const search = page.getByRole("textbox", { name: "Search download history" });
    await search.fill("IMG.EXAMPLE");
    await card("dl_kept").waitFor({ state: "detached" });
    assert.equal(await page.locator("[data-download]").count(), 1);
    await search.fill("nothing like it");
    await page.getByText("No search results found").waitFor();
    await search.press("Escape");
    assert.equal(await search.inputValue(), "");

    await card("dl_gone").getByRole("button", { name: "Remove from list" }).click();
    await card("dl_gone").waitFor({ state: "detached" });
    await listHolds("listDownloads", [ws.id], (l) => l.length === 2, "two downloads");

    await stopCore();
    const again = await startCore({ env: { TARNIX_DATA_DIR: dataDir } });
    assert.equal(await again.close(), 0);
    assert.deepEqual(sql(dataDir, "SELECT id FROM downloads ORDER BY id").trim().split("\n"), ["dl_fail", "dl_kept"]);
  });

  it("lists what the core lists on the extensions page, or shows its refusal, and keeps developer mode", async () => {
    const { dataDir } = await preparedFolder();
    await openCore(dataDir);
    await openPage("tarnix://extensions", "[data-extensions-page]");
    const id = (await nativeState()).workspaces[0].id;
    const listed = await page.evaluate((w) => window.api.listExtensions(w).then((l) => l, (e) => String(e)), id);
    if (Array.isArray(listed)) {
      // One card per listed extension (none here: no ad blocker is bundled with the test host).
      await page.waitForFunction((n) => document.querySelectorAll("[data-extension]").length === n, listed.length);
      assert.equal(await page.locator("[data-list-error]").count(), 0);
    } else {
      const refused = listed;
      await page.locator("[data-list-error]").getByText(`The extensions could not be listed: ${refused}`).waitFor();
      assert.equal(await page.locator("[data-extension]").count(), 0);
    }
    await page.getByRole("switch", { name: "Developer mode" }).click();
    await coreHolds((s) => s.settings.extensionsDevMode === true, "developer mode");
    await page.getByRole("button", { name: "Load unpacked" }).waitFor();
    await shot("extensions");
    assert.deepEqual(errors, []);
  });
});
