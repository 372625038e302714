// Browser tests of the shell page on the real native core (tarnix-e2e-host):
// page → window.api → the IPC entry → dispatch_bridge → state → "tb:state" → page.
// Skipped when the host is not built; shell.test.mjs keeps the stand-in for
// what the core does not answer yet.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserForSuite } from "./browser.mjs";
import { HOST, haveCore, startCore } from "./core.mjs";
import { openOnCore } from "./opener.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;

let browser;
let core;
let page;

async function open(options) {
  const session = await openOnCore(browser, { ...options, load: false });
  ({ core, page } = session);
  return session;
}

/**
 * One raw HTTP exchange: the target goes out exactly as written, with the host's
 * token as a header unless `token` says otherwise (null: none).
 */
function fetchRaw(url, { method = "GET", path, headers = {}, body, token } = {}) {
  const { hostname, port, searchParams } = new URL(url);
  const sent = token === undefined ? searchParams.get("token") : token;
  const all = sent === null ? headers : { "x-tarnix-token": sent, ...headers };
  return new Promise((resolvePromise, reject) => {
    const req = request({ host: hostname, port, method, path, headers: all }, (res) => {
      let text = "";
      res.setEncoding("utf8").on("data", (t) => (text += t));
      res.on("end", () => resolvePromise({ status: res.statusCode, type: res.headers["content-type"], cookie: res.headers["set-cookie"]?.[0], text }),
      );
    });
    req.on("error", reject);
    req.end(body);
  });
}

/** Sends `text` on a bare connection and resolves with the status code of the answer. */
function sendBare(url, text) {
  const { hostname, port } = new URL(url);
  return new Promise((resolvePromise, reject) => {
    const socket = connect({ host: hostname, port: Number(port) }, () => socket.end(text));
    let answer = "";
    socket.setEncoding("utf8").on("data", (t) => (answer += t));
    socket.on("error", (e) => (answer ? resolvePromise(Number(answer.split(" ")[1])) : reject(e)));
    socket.on("close", () => resolvePromise(Number(answer.split(" ")[1])));
  });
}

describe("the shell page on the real core", { skip }, () => {
  browserForSuite((b) => (browser = b));

  afterEach(async () => {
    await page?.close();
    page = undefined;
    if (!core) return;
    const code = await core.close();
    core = undefined;
    assert.equal(code, 0, "the host stops cleanly when its standard input closes");
  });

  it("carries a change from window.api through the bridge to tb:state and back to the page", async () => {
    const { errors, go } = await open();
    const started = page.waitForResponse(
      (r) => r.url().endsWith("/__native/invoke") && JSON.parse(r.request().postData()).payload?.method === "getInitial",
    );
    await go();
    const [ws] = core.startState.workspaces;
    const origin = "https://example.org";
    // The page started from the core's own state.
    const initial = await (await started).json();
    assert.equal(initial.ok, true, initial.error);
    assert.deepEqual(
      initial.value.state.workspaces.map((w) => [w.id, w.tabs.map((t) => t.id)]),
      core.startState.workspaces.map((w) => [w.id, w.tabs.map((t) => t.id)]),
    );
    // A first launch by the core's settings: the page greets it.
    assert.equal(core.startState.settings.firstLaunchSeen, false);
    await page.locator("[role=dialog][aria-label='Welcome to Tarnix Browser']").waitFor();
    // The page's own bridge client collects the snapshots, as its store follows them.
    await page.evaluate(() => {
      window.__snapshots = [];
      window.api.onState((s) => window.__snapshots.push(s));
    });

    const set = await page.evaluate(([id, o]) => window.api.setSiteShieldRules(id, o, { blockScripts: true }), [ws.id, origin]);
    assert.equal(set, null);
    await page.waitForFunction(() => window.__snapshots.length >= 1);
    const permit = await page.evaluate(([id, o]) => window.api.setSitePermission(id, o, "camera", "deny"), [ws.id, origin]);
    assert.equal(permit, null);
    await page.waitForFunction(() => window.__snapshots.length >= 2);

    // A read changes nothing and publishes nothing; each change was published once.
    const rules = await page.evaluate(([id, o]) => window.api.getShieldRules(id, o), [ws.id, origin]);
    assert.equal(rules.siteOverride.blockScripts, true);
    const snapshots = await page.evaluate(() => window.__snapshots);
    assert.equal(snapshots.length, 2);
    const [first, second] = snapshots.map((s) => s.workspaces.find((w) => w.id === ws.id));
    assert.deepEqual(first.siteShields, [{ origin, rules: { blockScripts: true } }]);
    assert.deepEqual(first.sitePermissions ?? [], []);
    assert.deepEqual(second.sitePermissions[0].deny, ["camera"]);
    assert.equal(snapshots[1].activeWorkspaceId, ws.id);

    assert.deepEqual(errors, []);
  });

  it("follows the core again after the page reloads", async () => {
    const { go } = await open();
    await go();
    const [ws] = core.startState.workspaces;
    const change = (origin) =>
      page.evaluate(
        async ([id, o]) => {
          window.__snapshots = [];
          window.api.onState((s) => window.__snapshots.push(s));
          return window.api.setShieldDefaults(id, { blockPopups: o === "second" });
        },
        [ws.id, origin],
      );
    await page.waitForFunction(() => typeof window.api === "object" || typeof window.api === "function");
    const popups = async () =>
      (await page.evaluate(() => window.__snapshots))[0].workspaces.find((w) => w.id === ws.id).shieldDefaults.blockPopups;
    assert.equal(await change("first"), null);
    await page.waitForFunction(() => window.__snapshots.length === 1);
    assert.equal(await popups(), false);
    // The old event stream goes with the old page; the new page gets its own.
    await page.reload();
    await page.waitForFunction(() => typeof window.api === "object" || typeof window.api === "function");
    assert.equal(await change("second"), null);
    await page.waitForFunction(() => window.__snapshots.length === 1);
    assert.equal(await popups(), true);
  });

  it("rejects what the core refuses with its own texts", async () => {
    const { go } = await open();
    await go();
    await page.waitForFunction(() => typeof window.api?.getUpdateState === "function");
    const [ws] = core.startState.workspaces;
    const cases = [
      // In the method table, without a handler yet (once it has one, name another that has none).
      ["getUpdateState", [], '"getUpdateState" is not available in this version yet'],
      ["setSiteShieldRules", [ws.id, 42, {}], "argument 2 must be text"],
      ["setSitePermission", ["ws_nope", "https://a.example", "camera", "allow"], "Workspace not found"],
    ];
    for (const [method, args, error] of cases) {
      const got = await page.evaluate(([m, a]) => window.api[m](...a).then((v) => ({ value: v }), (e) => ({ error: String(e) })), [method, args]);
      assert.deepEqual(got, { error }, method);
    }
    // Past the page's typed client, straight through the message handler: a name nobody knows,
    // another command, a message that is no envelope.
    const post = (text) =>
      page.evaluate((t) => window.webkit.messageHandlers.tarnix.postMessage(t).then((r) => JSON.parse(r)), text);
    assert.deepEqual(await post(JSON.stringify({ command: "bridge", payload: { method: "syncSignIn", args: [] } })), {
      ok: false,
      error: '"syncSignIn" is not available in this version yet',
    });
    // Admission knows only the main window's ten commands.
    assert.deepEqual(await post(JSON.stringify({ command: "launch", payload: {} })), {
      ok: false,
      error: "Command launch not allowed by ACL",
    });
    assert.deepEqual(await post("not json"), { ok: false, error: "The message could not be read." });
  });

  it("shows the failure block when the main script cannot be loaded", async () => {
    const { go } = await open();
    await page.route("**/assets/main.js", (route) => route.fulfill({ status: 404, body: "not found" }));
    await go();
    await page.getByRole("heading", { name: "Tarnix Browser failed to start" }).waitFor();
    assert.match(await page.locator("pre").innerText(), /\S/);
  });
});

describe("the host's HTTP side", { skip }, () => {
  let dist;
  before(() => {
    // A page folder of its own with a link that points out of it.
    dist = mkdtempSync(join(tmpdir(), "tarnix-e2e-dist-"));
    mkdirSync(join(dist, "assets"));
    writeFileSync(join(dist, "index.html"), "<!doctype html><html><head><title>t</title></head><body></body></html>");
    writeFileSync(join(dist, "assets", "a.css"), "body{}");
    writeFileSync(join(dist, "..", `${dist.split("/").pop()}-outside.txt`), "secret");
    symlinkSync("/etc", join(dist, "assets", "etc"));
  });
  after(() => {
    if (!dist) return;
    rmSync(`${dist}-outside.txt`, { force: true });
    rmSync(dist, { recursive: true, force: true });
  });
  afterEach(async () => {
    if (!core) return;
    const code = await core.close();
    core = undefined;
    assert.equal(code, 0);
  });

  it("serves the page's folder with the shim first, and nothing outside it", async () => {
    core = await startCore({ dist });
    const index = await fetchRaw(core.url, { path: "/" });
    assert.equal(index.status, 200);
    assert.match(index.text, /<head>\s*<script src="\/__native\/shim\.js"><\/script>/);
    const css = await fetchRaw(core.url, { path: "/assets/a.css?v=1" });
    assert.deepEqual([css.status, css.type, css.text], [200, "text/css; charset=utf-8", "body{}"]);
    const shim = await fetchRaw(core.url, { path: "/__native/shim.js" });
    assert.match(shim.text, /messageHandlers/);

    const outside = `${dist.split("/").pop()}-outside.txt`;
    const refused = [
      `/../${outside}`,
      `/assets/../../${outside}`,
      `/%2e%2e/${outside}`,
      `/assets%2f..%2f..%2f${outside}`,
      `/..%5c${outside}`,
      `//etc/passwd`,
      `/%2fetc/passwd`,
      "/assets/etc/passwd",
      "/assets/",
      "/assets",
      "/index.html%00.png",
      "/%zz",
      "/./index.html",
      "*",
    ];
    for (const path of refused) {
      const got = await fetchRaw(core.url, { path });
      assert.equal(got.status, 404, path);
      assert.doesNotMatch(got.text, /secret|root:/, path);
    }
  });

  it("caps what a request may send and answers wrong methods", async () => {
    core = await startCore({ dist });
    const big = await fetchRaw(core.url, {
      method: "POST",
      path: "/__native/invoke",
      headers: { "content-length": String(2 * 1024 * 1024) },
      body: "",
    }).catch(() => ({ status: 413 }));
    assert.equal(big.status, 413);
    const host = `Host: ${new URL(core.url).host}\r\nX-Tarnix-Token: ${core.token}\r\n`;
    assert.equal(await sendBare(core.url, `GET / HTTP/1.1\r\n${host}X-Long: ${"a".repeat(20_000)}\r\n\r\n`), 431);
    assert.equal(await sendBare(core.url, `POST /__native/invoke HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n`), 501);
    assert.equal(await sendBare(core.url, `POST /__native/invoke HTTP/1.1\r\n${host}\r\n`), 411);
    assert.equal(await sendBare(core.url, "nonsense\r\n\r\n"), 400);
    // Another site's page, or another name for this address, is turned away.
    assert.equal((await fetchRaw(core.url, { path: "/", headers: { host: "attacker.example" } })).status, 403);
    assert.equal(await sendBare(core.url, "GET / HTTP/1.1\r\n\r\n"), 403);
    const foreign = await fetchRaw(core.url, {
      method: "POST",
      path: "/__native/invoke",
      headers: { origin: "http://attacker.example", "content-type": "text/plain", "content-length": "2" },
      body: "{}",
    });
    assert.equal(foreign.status, 403);
    assert.equal((await fetchRaw(core.url, { path: "/__native/invoke" })).status, 405);
    assert.equal((await fetchRaw(core.url, { method: "DELETE", path: "/index.html" })).status, 405);

    // Without the token made at start, or with another, nothing is answered.
    const call = JSON.stringify({ command: "bridge", payload: { method: "getSyncStatus", args: [] } });
    for (const [token, path] of [
      [null, "/"],
      [null, "/__native/shim.js"],
      [null, "/__native/events"],
      [null, "/__native/layout"],
      ["0".repeat(32), "/index.html"],
      [core.token.slice(0, -1), "/__native/layout"],
    ]) {
      assert.equal((await fetchRaw(core.url, { path, token })).status, 403, `${token} ${path}`);
    }
    const guessed = await fetchRaw(core.url, {
      method: "POST",
      path: "/__native/invoke",
      token: null,
      headers: { cookie: "tarnix-token=nope", "content-length": Buffer.byteLength(call) },
      body: call,
    });
    assert.equal(guessed.status, 403);
    // The page's first load hands the token on as a cookie for its later requests.
    const first = await fetchRaw(core.url, { path: `/?token=${core.token}`, token: null });
    assert.equal(first.status, 200);
    assert.match(first.cookie ?? "", new RegExp(`^tarnix-token=${core.token}; Path=/; HttpOnly; SameSite=Strict$`));
    const byCookie = await fetchRaw(core.url, { path: "/__native/layout", token: null, headers: { cookie: `tarnix-token=${core.token}` } });
    assert.equal(byCookie.status, 200);

    // The host still answers calls after all that.
    const body = JSON.stringify({ command: "bridge", payload: { method: "getSyncStatus", args: [] } });
    const ok = await fetchRaw(core.url, { method: "POST", path: "/__native/invoke", body, headers: { "content-length": Buffer.byteLength(body) } });
    assert.equal(JSON.parse(ok.text).ok, true);
  });

  it("keeps a given data folder and stops on SIGTERM", async () => {
    const data = mkdtempSync(join(tmpdir(), "tarnix-e2e-data-"));
    try {
      const host = await startCore({ dist, env: { TARNIX_DATA_DIR: data } });
      assert.ok(existsSync(join(data, "tarnix.db")));
      assert.equal(await host.close({ signal: "SIGTERM" }), 0);
      assert.ok(existsSync(join(data, "tarnix.db")), "a given data folder is not removed");
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
  });

  it("saves the last change on every way out, and lets one host at a time have the folder", async () => {
    const data = mkdtempSync(join(tmpdir(), "tarnix-e2e-data-"));
    const urls = (state) => state.workspaces.flatMap((w) => w.tabs.map((t) => t.url));
    try {
      for (const [n, signal] of [[1, undefined], [2, "SIGTERM"], [3, "SIGINT"]]) {
        const host = await startCore({ dist, env: { TARNIX_DATA_DIR: data } });
        if (n === 1) {
          // A second host on the same folder is refused while the first lives.
          const second = await startCore({ dist, env: { TARNIX_DATA_DIR: data } }).catch((e) => e);
          assert.match(String(second), /in use by another Tarnix Browser process/);
        }
        const body = JSON.stringify({
          command: "bridge",
          payload: { method: "createTab", args: [{ url: `https://exit${n}.example/` }] },
        });
        const made = await fetchRaw(host.url, {
          method: "POST",
          path: "/__native/invoke",
          body,
          headers: { "content-length": Buffer.byteLength(body) },
        });
        assert.equal(JSON.parse(made.text).ok, true);
        // At once, well within the autosave's pause.
        assert.equal(await host.close({ signal }), 0, `exit ${signal ?? "on closed input"}`);
        const again = await startCore({ dist, env: { TARNIX_DATA_DIR: data } });
        assert.ok(urls(again.startState).includes(`https://exit${n}.example/`), `kept after ${signal ?? "closed input"}`);
        assert.equal(await again.close(), 0);
      }
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
  });
});
