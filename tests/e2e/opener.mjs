// The one way the browser tests open the shell page on the real core: a core
// (on a data folder whose stored settings are written first, when given), a
// fresh page with its errors and bridge calls followed, and the page loaded.
// Suites on the stand-in open theirs through `standInOpener`.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach } from "node:test";
import { startCore, watchCalls } from "./core.mjs";
import { startStandIn } from "./standin.mjs";

/**
 * A data folder whose stored settings hold `settings`, made by a first run of the core;
 * `sql` (given the state the first run started with) answers further statements to run.
 * Resolves with {dataDir, startState}; the caller removes the folder.
 */
export async function seededDataDir(settings, sql) {
  const dataDir = mkdtempSync(join(tmpdir(), "tarnix-e2e-data-"));
  const first = await startCore({ env: { TARNIX_DATA_DIR: dataDir } });
  const startState = first.startState;
  assert.equal(await first.close(), 0);
  const db = readdirSync(dataDir).find((f) => f.endsWith(".db"));
  assert.ok(db, "the core made its database");
  const text = JSON.stringify(settings).replaceAll("'", "''");
  const statements = [`INSERT OR REPLACE INTO kv(key, value) VALUES('settings', '${text}')`, ...(sql ? sql(startState) : [])];
  execFileSync("sqlite3", [join(dataDir, db), statements.join(";\n")]);
  return { dataDir, startState };
}

/**
 * Resolves with {core, page, calls, errors, dataDir, go, close}. `settings` seeds the
 * stored settings of a new data folder (and `sql` further rows, see above); `dataDir`
 * instead opens on a folder the caller keeps, for a test that reopens it. `load` false
 * leaves the page unloaded until `go()`; `close` ends page and core, removes a data
 * folder it made and resolves with the core's exit code.
 */
export async function openOnCore(browser, { settings, sql, dataDir: kept, dist, env = {}, load = true } = {}) {
  const made = !kept && settings ? (await seededDataDir(settings, sql)).dataDir : null;
  const dataDir = kept ?? made;
  const core = await startCore({ dist, env: dataDir ? { ...env, TARNIX_DATA_DIR: dataDir } : env });
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  const calls = watchCalls(page);
  const session = {
    core,
    page,
    calls,
    errors,
    dataDir,
    go: () => page.goto(core.url),
    async close() {
      await page.close();
      try {
        return await core.close();
      } finally {
        if (made) rmSync(made, { recursive: true, force: true });
      }
    },
  };
  if (load) await session.go();
  return session;
}

/** The state the core holds now, as the page's bridge answers it. */
export const coreState = (page) => page.evaluate(() => window.api.getInitial().then((i) => i.state));

export const activeOf = (state) => state.workspaces.find((w) => w.id === state.activeWorkspaceId);

/** Asks the core until `check` holds on what `pick` takes from its state; resolves with that. */
export async function coreHolds(page, check, what, pick = (s) => s) {
  for (let i = 0; i < 100; i++) {
    const value = pick(await coreState(page));
    if (check(value)) return value;
    await page.waitForTimeout(30);
  }
  assert.fail(`the core never held ${what}: ${JSON.stringify(pick(await coreState(page)))}`);
}

/**
 * For a suite on the stand-in: the returned `open(options)` starts a stand-in (`options` as
 * startStandIn takes them) and a fresh page of `browser()` with its errors followed, loaded
 * unless `load` is false. Resolves with {standIn, page, errors, go}; page and stand-in end
 * after each test.
 */
export function standInOpener(browser) {
  let standIn;
  let page;
  afterEach(async () => {
    await page?.close();
    await standIn?.close();
    page = undefined;
    standIn = undefined;
  });
  return async ({ load = true, ...options } = {}) => {
    standIn = await startStandIn(options);
    page = await browser().newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e));
    const opened = { standIn, page, errors, go: () => page.goto(standIn.url) };
    if (load) await opened.go();
    return opened;
  };
}
