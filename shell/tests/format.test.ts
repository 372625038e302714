import { describe, expect, it } from "vitest";
import { addressDisplayText, formatBytes, formatSpeed, formatTimeAgo, formatTimeLeft, nameInitials, tabDisplayTitle } from "../src/format";

describe("formatters", () => {
  it.each([
    ["   ", "?"],
    ["", "?"],
    ["work", "W"],
    ["  my   home  office ", "MH"],
    ["élan vital", "ÉV"],
  ])("nameInitials(%j) is %j", (name, text) => expect(nameInitials(name)).toBe(text));

  it.each([
    [0, "0 B"],
    [null, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1048576, "1.0 MB"],
    [5 * 1024 ** 3, "5.0 GB"],
    [20 * 1024 ** 4, "20480 GB"],
  ])("formatBytes(%j) is %j", (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [null, "—"],
    [0, "—"],
    [-5, "—"],
    [1536, "1.5 KB/s"],
  ])("formatSpeed(%j) is %j", (n, text) => expect(formatSpeed(n)).toBe(text));

  it.each([
    [null, "—"],
    [Number.POSITIVE_INFINITY, "—"],
    [0, "—"],
    [59, "59s left"],
    [65, "1m 5s left"],
    [120, "2m left"],
    [3600, "1h left"],
    [3661, "1h 1m left"],
  ])("formatTimeLeft(%j) is %j", (s, text) => expect(formatTimeLeft(s)).toBe(text));

  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  it.each([
    [now - 59_000, "just now"],
    [now - 60_000, "1m ago"],
    [now - 3_599_000, "59m ago"],
    [now - 3 * 3_600_000, "3h ago"],
    [now - 2 * 86_400_000, "2d ago"],
  ])("formatTimeAgo(%j) is %j", (t, text) => expect(formatTimeAgo(t, now)).toBe(text));

  it("formatTimeAgo gives the locale date from a week on", () => {
    const t = now - 604_800_000;
    expect(formatTimeAgo(t, now)).toBe(new Date(t).toLocaleDateString());
  });

  it.each([
    ["Anything", "about:blank", "New tab"],
    ["Anything", "", "New tab"],
    ["  Docs  ", "https://docs.example/", "Docs"],
    ["", "https://www.example.org/path", "example.org"],
    ["about:blank", "https://news.example/", "news.example"],
    ["", "not a url", "not a url"],
    ["", "file:///tmp/a.txt", "file:///tmp/a.txt"],
  ])("tabDisplayTitle(%j, %j) is %j", (title, url, text) => expect(tabDisplayTitle(title, url)).toBe(text));

  it.each([
    ["about:tbrowser", ""],
    [null, ""],
    ["https://a.example/", "https://a.example/"],
  ])("addressDisplayText(%j) is %j", (url, text) => expect(addressDisplayText(url)).toBe(text));
});
