// @vitest-environment node
// The page's default settings against the native core's own, value by value.
// The core comes from tarnix-e2e-host (TARNIX_E2E_HOST, else build/ at the
// repository root); without it the comparison is skipped.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { describe, expect, it } from "vitest";
import { PAGE_DEFAULT_SETTINGS } from "../src/store/shellStore";

const HOST = process.env.TARNIX_E2E_HOST
  ? resolve(process.env.TARNIX_E2E_HOST)
  : resolve(__dirname, "../../build/tarnix-e2e-host");

/** The settings a fresh core starts with: the state it prints once it listens. */
async function nativeDefaultSettings(): Promise<Record<string, unknown>> {
  const dist = mkdtempSync(join(tmpdir(), "tarnix-defaults-"));
  writeFileSync(join(dist, "index.html"), "<!doctype html><title>t</title>");
  const child = spawn(HOST, ["--dist", dist], { stdio: ["pipe", "pipe", "inherit"] });
  try {
    const lines = createInterface({ input: child.stdout });
    for await (const line of lines) {
      if (!line.startsWith("{")) continue;
      const state = JSON.parse(line) as { settings?: Record<string, unknown> };
      if (state.settings) return state.settings;
    }
    throw new Error("tarnix-e2e-host printed no state");
  } finally {
    child.stdin.end();
    await new Promise((r) => (child.exitCode === null ? child.once("exit", r) : r(null)));
    rmSync(dist, { recursive: true, force: true });
  }
}

describe.skipIf(!existsSync(HOST))("the page's default settings", () => {
  it("are the native defaults except where the page's own differ", async () => {
    const native = await nativeDefaultSettings();
    // The two differences the page has by design: its own search engine, and no
    // context-menu switches (the views read an absent one as true).
    const differences = {
      searchEngine: { page: "duckduckgo", native: "google" },
      showContextMenuCloseTabs: { page: undefined, native: true },
      showContextMenuSplitView: { page: undefined, native: true },
    };
    const page = PAGE_DEFAULT_SETTINGS as Record<string, unknown>;
    for (const [key, { page: p, native: n }] of Object.entries(differences)) {
      expect(page[key], key).toEqual(p);
      expect(native[key], key).toEqual(n);
    }
    const same = (o: Record<string, unknown>) => Object.fromEntries(Object.entries(o).filter(([k]) => !(k in differences)));
    expect(same(page)).toEqual(same(native));
  }, 20_000);
});
