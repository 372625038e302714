import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { AboutPage } from "../src/views/about/AboutPage";
import { formatUpdateSpeed, formatUpdateTime, type UpdateState } from "../src/views/about/updateState";
import { fakeNative } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
let answer: UpdateState | null;
const base: UpdateState = { status: "idle", currentVersion: "2.0.13" };

beforeEach(() => {
  answer = base;
  native = fakeNative({
    getUpdateState: () => answer,
    checkForUpdates: () => {
      throw "offline";
    },
    installUpdate: () => null,
    openExternal: () => null,
  });
});

const status = () => document.querySelector("[data-update-status]");
const button = () => status()!.querySelector("button")!;
const push = (s: Partial<UpdateState>) => act(async () => native.emit("tb:update-state", { ...base, ...s }));

describe("update formats", () => {
  it("says today or the date, and speeds in their unit", () => {
    const now = new Date(2026, 11, 31, 18, 5);
    expect(formatUpdateTime(new Date(2026, 11, 31, 9, 7).getTime(), now)).toBe("today at 09:07");
    expect(formatUpdateTime(new Date(2026, 11, 30, 23, 59).getTime(), now)).toMatch(/^Dec 30 at 23:59$/);
    expect([512, 1536, 5 * 1048576 + 104858].map(formatUpdateSpeed)).toEqual(["512 B/s", "1.5 KB/s", "5.1 MB/s"]);
  });
});

describe("about page", () => {
  it("shows nothing of the update and an ellipsis for the version before the first state", async () => {
    answer = null;
    render(<AboutPage />);
    await act(async () => {});
    expect(status()).toBeNull();
    expect(document.querySelector("[data-about-version]")!.textContent).toBe("…");
    await push({ status: "idle" });
    expect(document.querySelector("[data-about-version]")!.textContent).toBe("2.0.13");
  });

  it("follows the update states with their lines and buttons", async () => {
    render(<AboutPage />);
    await act(async () => {});
    expect(status()!.textContent).toContain("No check run yet — click below to check");

    // A failed check leaves the shown state as it was.
    await act(async () => fireEvent.click(button()));
    expect(native.callsOf("checkForUpdates")).toHaveLength(1);
    expect(status()!.getAttribute("data-update-status")).toBe("idle");

    await push({ status: "checking" });
    expect(button().textContent).toContain("Checking…");
    expect(button()).toHaveProperty("disabled", true);

    await push({ status: "not-available", lastCheckedAt: Date.now() });
    expect(status()!.textContent).toMatch(/You're up to date — checked today at \d\d:\d\d/);

    await push({ status: "downloading", nextVersion: "2.1.0", percent: 42.4, bytesPerSecond: 1536 });
    expect(button().textContent).toContain("42%");
    expect(status()!.textContent).toContain("Downloading 2.1.0 — 42% (1.5 KB/s)");

    await push({ status: "error", message: "x".repeat(300) });
    expect(status()!.textContent).toContain(` ${"x".repeat(100)}`);
    expect(status()!.textContent).not.toContain("x".repeat(101));

    await push({ status: "ready", nextVersion: "2.1.0" });
    expect(status()!.textContent).toContain("Version 2.1.0 ready — restart to install");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Restart now/ })));
    expect(native.callsOf("installUpdate")).toHaveLength(1);
  });

  it("opens the support links outside the browser", async () => {
    render(<AboutPage />);
    await act(async () => {});
    await act(async () => fireEvent.click(screen.getByText("support@tarnix.com")));
    expect(native.callsOf("openExternal")[0]!.args).toEqual(["mailto:support@tarnix.com"]);
  });

  it("keeps a state event that came before the late answer to its first question", async () => {
    const replies: ((s: UpdateState) => void)[] = [];
    native.answer("getUpdateState", () => new Promise((r) => replies.push(r)));
    render(<AboutPage />);
    await act(async () => {});
    await push({ status: "checking" });
    await act(async () => replies.forEach((r) => r(base)));
    expect(status()!.getAttribute("data-update-status")).toBe("checking");
  });

  it("takes a successful check's answer as the new state", async () => {
    native.answer("checkForUpdates", () => ({ ...base, status: "available", nextVersion: "2.2.0" }));
    render(<AboutPage />);
    await act(async () => {});
    await act(async () => fireEvent.click(button()));
    expect(status()!.getAttribute("data-update-status")).toBe("available");
    expect(status()!.textContent).toContain("2.2.0");
  });
});
