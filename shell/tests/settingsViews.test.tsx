// The settings cards as a user works them: fields that write on blur, the
// proxy tools, clearing a workspace's data and the downloads folder.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsPage } from "../src/views/settings/SettingsPage";
import { appState, fakeNative, loadStore, QUIET, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const proxy = { protocol: "http", host: "p.example", port: 8080, username: null, password: null };
const message = () => document.querySelector("[data-settings-message]")?.textContent ?? "";

beforeEach(() => {
  native = fakeNative({ ...QUIET, updateSettings: () => null, updateWorkspace: () => null, getSyncStatus: () => ({ state: "unavailable" }) });
});

describe("a refused field", () => {
  const ZONE = "The timezone must be a name like Europe/Berlin.";
  it.each([
    {
      what: "proxy timezone",
      page: "privacy",
      ws: { proxy: { ...proxy, timezoneManual: "Europe/Berlin" } },
      field: "Proxy timezone override",
      refuse: "updateWorkspace",
      stored: "Europe/Berlin",
      reason: ZONE,
    },
    {
      what: "DoH address without a proxy",
      page: "privacy",
      ws: { dns: { mode: "custom", customUrl: "https://dns.a.example/dns-query" } },
      field: "DoH server URL",
      refuse: "updateWorkspace",
      stored: "https://dns.a.example/dns-query",
      reason: "The resolver address must use https.",
    },
    {
      what: "home page",
      page: "startup",
      settings: { homePage: "https://home.example/" },
      field: "Home page",
      refuse: "updateSettings",
      stored: "https://home.example/",
      reason: "The settings could not be written.",
    },
  ])("$what goes back to the stored value and says why", async ({ page, ws, settings, field, refuse, stored, reason }) => {
    native.answer(refuse, () => Promise.reject(reason));
    loadStore(appState([workspace(ws)], settings));
    render(<SettingsPage pageId={page} />);
    const box = screen.getByRole("textbox", { name: field }) as HTMLInputElement;
    fireEvent.change(box, { target: { value: "not a zone!" } });
    fireEvent.blur(box);
    await flush();
    expect(native.callsOf(refuse)).toHaveLength(1);
    expect(box.value).toBe(stored);
    expect(document.body.textContent).toContain(reason);
  });
});

describe("proxy tools", () => {
  it("checks the proxy, then Auto TZ writes the found zone into the field and the workspace", async () => {
    let answer!: (v: unknown) => void;
    native.answer("checkProxy", () => new Promise((r) => (answer = r)));
    loadStore(appState([workspace({ proxy })]));
    render(<SettingsPage pageId="privacy" />);

    fireEvent.click(screen.getByRole("button", { name: "Check" }));
    expect(native.callsOf("checkProxy")[0]!.args).toEqual([proxy]);
    // While a check runs, both checks are off; Clear TZ is not.
    expect(screen.getByRole("button", { name: "Checking…" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Auto TZ" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Clear TZ" })).toHaveProperty("disabled", false);
    await act(async () => answer({ ok: false, message: "Connection refused", timezone: null }));
    expect(message()).toBe("Fail · Connection refused");
    expect(native.callsOf("updateWorkspace")).toEqual([]);

    native.answer("checkProxy", () => ({ ok: true, message: "203.0.113.9", timezone: "Asia/Tokyo" }));
    fireEvent.click(screen.getByRole("button", { name: "Auto TZ" }));
    await flush();
    expect(message()).toBe("OK · 203.0.113.9 · TZ: Asia/Tokyo");
    expect((screen.getByRole("textbox", { name: "Proxy timezone override" }) as HTMLInputElement).value).toBe("Asia/Tokyo");
    expect(native.callsOf("updateWorkspace").map((c) => c.args)).toEqual([["ws_1", { proxy: { ...proxy, timezoneManual: "Asia/Tokyo" } }]]);

    // A refused check leaves the message as it was and the buttons usable.
    native.answer("checkProxy", () => Promise.reject("no network"));
    fireEvent.click(screen.getByRole("button", { name: "Check" }));
    await flush();
    expect(message()).toBe("OK · 203.0.113.9 · TZ: Asia/Tokyo");
    expect(screen.getByRole("button", { name: "Check" })).toHaveProperty("disabled", false);
  });
});

describe("workspace data and the downloads folder", () => {
  it("clears a workspace's data only once the user agrees", () => {
    native.answer("clearWorkspaceData", () => null);
    loadStore(appState([workspace({ name: "Work" })]));
    render(<SettingsPage pageId="privacy" />);
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const clear = screen.getByRole("button", { name: "Clear" });
    fireEvent.click(clear);
    expect(native.callsOf("clearWorkspaceData")).toEqual([]);
    fireEvent.click(clear);
    expect(confirm).toHaveBeenLastCalledWith('Clear all data for "Work"?');
    expect(native.callsOf("clearWorkspaceData").map((c) => c.args)).toEqual([["ws_1"]]);
  });

  it.each([
    ["a chosen folder is written", () => "/home/u/Files", [{ downloadsPath: "/home/u/Files" }]],
    ["a cancelled chooser writes nothing", () => null, []],
    ["a refused chooser writes nothing", () => Promise.reject("no portal"), []],
  ])("%s", async (_what, chosen, writes) => {
    native.answer("pickDownloadsFolder", chosen);
    loadStore(appState([workspace()]));
    render(<SettingsPage pageId="downloadSettings" />);
    expect((screen.getByRole("textbox", { name: "Location" }) as HTMLInputElement).value).toBe("System default");
    fireEvent.click(screen.getByRole("button", { name: "Choose folder" }));
    await flush();
    expect(native.callsOf("updateSettings").map((c) => c.args[0])).toEqual(writes);
  });
});
