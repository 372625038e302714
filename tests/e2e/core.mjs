// The real native core for the browser tests: starts tarnix-e2e-host (the C++
// core on the headless engine, see tests/e2e/host/main.cpp), which speaks the
// same three endpoints as the stand-in. Its path: TARNIX_E2E_HOST, else
// build/tarnix-e2e-host under the repository root.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { callLog } from "./calls.mjs";
import { DIST } from "./standin.mjs";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
export const HOST = process.env.TARNIX_E2E_HOST ? resolve(process.env.TARNIX_E2E_HOST) : resolve(root, "build/tarnix-e2e-host");
export const haveCore = existsSync(HOST);

/**
 * Starts the host on `dist` (the built page by default). Resolves once it
 * listens, with its address (which carries the token every request needs), the
 * token itself, the state the core started with and `close`,
 * which ends its standard input and resolves with the exit code. `env` adds to
 * the environment (TARNIX_DATA_DIR keeps the data folder).
 */
export function startCore({ dist = DIST, env = {} } = {}) {
  const child = spawn(HOST, ["--dist", dist], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8").on("data", (t) => (stderr += t));
  const exited = new Promise((r) => child.on("exit", (code, signal) => r(signal ?? code)));
  const lines = createInterface({ input: child.stdout });
  const first = [];

  const close = async ({ signal } = {}) => {
    if (child.exitCode === null && child.signalCode === null) {
      if (signal) child.kill(signal);
      else child.stdin.end();
    }
    const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
    const code = await exited;
    clearTimeout(timer);
    return code;
  };

  return new Promise((resolvePromise, reject) => {
    const fail = (why) => reject(new Error(`${why}; its standard error:\n${stderr}`));
    child.on("error", (e) => fail(`tarnix-e2e-host did not start: ${e.message}`));
    exited.then((code) => fail(`tarnix-e2e-host ended with ${code} before it listened`));
    lines.on("line", (line) => {
      first.push(line);
      if (first.length < 2) return;
      lines.removeAllListeners("line");
      const token = new URL(first[0]).searchParams.get("token");
      resolvePromise({ url: first[0], token, startState: JSON.parse(first[1]), close, stderr: () => stderr, child });
    });
  });
}

/**
 * Follows the page's bridge calls and window operations to the core in the order the page
 * sent them: `calls` ({method, args} or {window, value}) and `waitForCall(match, {after, timeout, what})`, as
 * the stand-in has them. Attach it before the page loads.
 */
export function watchCalls(page) {
  const { calls, record, waitForCall } = callLog();
  page.on("request", (r) => {
    if (r.method() !== "POST" || !r.url().endsWith("/__native/invoke")) return;
    let message;
    try {
      message = JSON.parse(r.postData() ?? "");
    } catch {
      return;
    }
    if (message?.command === "window") record({ window: message.payload?.op, value: message.payload?.value });
    if (message?.command !== "bridge") return;
    record({ method: message.payload?.method, args: message.payload?.args ?? [] });
  });
  return { calls, waitForCall };
}

/**
 * The content layout the core keeps (GET /__native/layout): the window's logical
 * size, originX, originY, insetRight, insetBottom, clipRects, visibleTabIds.
 * With `until`, asks again until it holds (the core applies reports on its
 * window thread, after answering them).
 */
export async function coreLayout(url, { until, timeout = 5_000, what = "the core's layout" } = {}) {
  const token = new URL(url).searchParams.get("token");
  const read = async () => (await fetch(new URL("/__native/layout", url), { headers: { "x-tarnix-token": token } })).json();
  const end = Date.now() + timeout;
  for (;;) {
    const layout = await read();
    if (!until || until(layout)) return layout;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; the core has ${JSON.stringify(layout)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
