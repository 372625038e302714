// Headless Chromium for the browser tests: Debian's chromium from PATH, driven
// by playwright-core, on a fresh profile folder of our own.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { after, before } from "node:test";
import { DIST } from "./standin.mjs";

// playwright-core lives with the shell page's packages.
const require = createRequire(new URL("../../shell/package.json", import.meta.url));
const { chromium } = require("playwright-core");

function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error("chromium was not found on PATH");
}

/**
 * Resolves with the browser context; its `close` also removes the profile folder.
 * `args` adds switches (a test's own TLS server: "--ignore-certificate-errors").
 */
export async function launchBrowser({ args = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tarnix-shell-e2e-"));
  try {
    // A persistent context is the only way to hand Chromium a fresh profile folder of our own.
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      viewport: { width: 1280, height: 800 },
      args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", ...args],
    });
    const close = context.close.bind(context);
    context.close = async () => {
      try {
        await close();
      } finally {
        rmSync(profile, { recursive: true, force: true });
      }
    };
    return context;
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
}

/**
 * The suite's browser: launched before its first test (once the page is built),
 * handed to `take`, and closed after its last test; `options` go to `launchBrowser`.
 */
export function browserForSuite(take, options) {
  let context;
  before(async () => {
    assert.ok(existsSync(join(DIST, "index.html")), "build the shell page first (npm run build)");
    context = await launchBrowser(options);
    take(context);
  });
  after(async () => {
    await context?.close();
  });
}
