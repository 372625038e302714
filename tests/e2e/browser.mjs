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

/**
 * Decodes a PNG data URL in `page` and reads it: {width, height, colours} with the RGB of each
 * [x, y] of `points`, and `brightness`, the mean of (R + G + B) / 3 over every pixel, when asked.
 */
export function readPicture(page, dataUrl, { points = [], brightness = false } = {}) {
  return page.evaluate(
    async ([url, pts, mean]) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const colour = ([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      const picture = { width: c.width, height: c.height, colours: pts.map(colour) };
      if (mean) {
        const px = g.getImageData(0, 0, c.width, c.height).data;
        let sum = 0;
        for (let i = 0; i < px.length; i += 4) sum += (px[i] + px[i + 1] + px[i + 2]) / 3;
        picture.brightness = sum / (px.length / 4);
      }
      return picture;
    },
    [dataUrl, points, brightness],
  );
}
