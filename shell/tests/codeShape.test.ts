import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = join(__dirname, "../src");

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sourceFiles(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

function filesMatching(pattern: RegExp): string[] {
  return sourceFiles(SRC)
    .filter((file) => pattern.test(readFileSync(file, "utf8")))
    .map((file) => relative(SRC, file))
    .sort();
}

describe("the page's code", () => {
  it("uses the store library only under store/, and writes each shared helper once", () => {
    expect(filesMatching(/from\s+["']zustand/).filter((f) => !f.startsWith("store/"))).toEqual([]);
    expect(filesMatching(/function\s+errorText\b/)).toEqual(["bridge/transport.ts"]);
  });
});
