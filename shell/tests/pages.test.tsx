import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadItem } from "../src/bridge/types";
import { attachShellKeys } from "../src/shortcuts";
import { shellStore } from "../src/store/shellStore";
import { DownloadsPage } from "../src/views/library/DownloadsPage";
import { ExtensionsPage } from "../src/views/library/ExtensionsPage";
import { HistoryPage } from "../src/views/library/HistoryPage";
import { BackupPanel } from "../src/views/settings/BackupPanels";
import { SettingsPage } from "../src/views/settings/SettingsPage";
import { appState, fakeNative, loadStore, QUIET, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  native = fakeNative({ ...QUIET, updateSettings: () => null, updateWorkspace: () => null, navGo: () => null, getSyncStatus: () => ({ state: "unavailable" }) });
  loadStore(appState([workspace()]));
});

describe("settings page", () => {
  it("clears the search on Escape without the key reaching the shortcuts, and opens the first match on Enter", async () => {
    const stop = attachShellKeys(window);
    render(<SettingsPage pageId="settings" />);
    const box = screen.getByRole("textbox", { name: "Search settings" });
    fireEvent.change(box, { target: { value: "zzz" } });
    screen.getByText("No matching settings");
    fireEvent.keyDown(box, { key: "Enter" });
    expect(native.callsOf("navGo")).toEqual([]);
    fireEvent.keyDown(box, { key: "Escape" });
    expect((box as HTMLInputElement).value).toBe("");
    await flush();
    // The shortcut table's Escape would have collapsed the sidebar.
    expect(native.callsOf("updateSettings")).toEqual([]);

    fireEvent.change(box, { target: { value: "web store" } });
    expect(screen.queryByRole("separator")).toBeNull();
    fireEvent.keyDown(box, { key: "Enter" });
    expect(native.callsOf("navGo").map((c) => c.args)).toEqual([["tarnix://extensions"]]);
    stop();
  });

  it("draws the workspace privacy card only with a workspace, and writes a custom resolver without an empty address", async () => {
    const { unmount } = render(<SettingsPage pageId="privacy" />);
    fireEvent.change(screen.getByRole("combobox", { name: "DNS resolver" }), { target: { value: "custom" } });
    expect(native.callsOf("updateWorkspace").at(-1)!.args).toEqual(["ws_1", { dns: { mode: "custom" } }]);
    act(() => shellStore.getState().setState(appState([workspace({ dns: { mode: "custom" } })])));
    fireEvent.blur(screen.getByRole("textbox", { name: "DoH server URL" }));
    expect(native.callsOf("updateWorkspace").at(-1)!.args).toEqual(["ws_1", { dns: { mode: "custom" } }]);
    unmount();
    loadStore(appState([]));
    render(<SettingsPage pageId="privacy" />);
    const cards = [...document.querySelectorAll<HTMLElement>("[data-settings-section]")].map((e) => e.dataset.settingsSection);
    expect(cards).toEqual(["Privacy & Security"]);
  });

  it("says the ad blocker is not bundled where the extension is absent, and keeps its rows where it is there", async () => {
    native.answer("openAdblockDashboard", () => null);
    const cases: [() => unknown, boolean][] = [
      [() => Promise.reject("not supported by this engine: browser extensions"), false],
      [() => [], false],
      [() => [{ id: "ublock", name: "uBlock Origin", builtin: true }], true],
      // No answer: the rows stay as they were.
      [() => Promise.reject("busy"), true],
    ];
    for (const [list, bundled] of cases) {
      native.answer("listExtensions", list);
      const view = render(<SettingsPage pageId="privacy" />);
      await flush();
      const card = [...document.querySelectorAll<HTMLElement>("[data-settings-section]")].find((e) => e.dataset.settingsSection === "Privacy & Security")!;
      expect(card.textContent!.includes("uBlock Origin"), String(list)).toBe(bundled);
      expect(screen.queryByRole("switch", { name: "Ad blocker" }) !== null).toBe(bundled);
      expect(screen.queryByText("Not bundled") !== null).toBe(!bundled);
      view.unmount();
    }
    expect(native.callsOf("listExtensions")[0]!.args).toEqual(["ws_1"]);
  });

  it("clears a proxy's manual timezone and says so", () => {
    const proxy = { protocol: "http", host: "p.example", port: 8080, username: null, password: null };
    loadStore(appState([workspace({ proxy })]));
    render(<SettingsPage pageId="privacy" />);
    fireEvent.click(screen.getByRole("button", { name: "Clear TZ" }));
    expect(native.callsOf("updateWorkspace").at(-1)!.args).toEqual(["ws_1", { proxy }]);
    screen.getByText("Timezone override cleared.");
  });

  it("stores the custom video hosts normalised when the box loses focus", () => {
    loadStore(appState([workspace()], { videoSiteBlockMode: "custom", videoBlockCustomHosts: [] }));
    render(<SettingsPage pageId="privacy" />);
    const box = screen.getByRole("textbox", { name: "Custom domains" });
    fireEvent.change(box, { target: { value: " HTTPS://WWW.A.Example/x \n\na.example" } });
    expect(native.callsOf("updateSettings")).toEqual([]);
    fireEvent.blur(box);
    expect(native.callsOf("updateSettings").at(-1)!.args).toEqual([{ videoBlockCustomHosts: ["a.example"] }]);
  });
});

describe("backup panel", () => {
  it("asks before restoring and shows a refused export's reason in red", async () => {
    native.answer("exportBackup", () => Promise.reject("Could not write the file: disk full"));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<BackupPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Restore from file" }));
    expect(confirm).toHaveBeenCalled();
    expect(native.callsOf("restoreBackup")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Export backup" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Export backup" })).toHaveProperty("disabled", false));
    expect(document.querySelector(".text-success")).toBeNull();
    expect(document.querySelector(".text-danger")!.textContent).toBe("Could not write the file: disk full");
  });
});

describe("history page", () => {
  it("without a workspace asks for every workspace's visits, and empties the list once clearing answers", async () => {
    native.answer("listHistory", () => [{ id: 1, workspaceId: "w", url: "https://a.example/", title: "A", visitedAt: 0 }]);
    native.answer("clearHistory", () => null);
    loadStore(appState([]));
    render(<HistoryPage />);
    await flush();
    expect(native.callsOf("listHistory")[0]!.args).toEqual([null, 500]);
    expect(shellStore.getState().history).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Clear history" }));
    await flush();
    expect(native.callsOf("clearHistory")[0]!.args).toEqual([null]);
    expect(shellStore.getState().history).toEqual([]);
    screen.getByText("No history yet");
  });

  it("asks again only when the workspace changes, and a list that arrives after clearing is dropped", async () => {
    const visit = (id: number) => ({ id, workspaceId: "ws_1", url: `https://v${id}.example/`, title: `V${id}`, visitedAt: id });
    const pending: ((v: unknown) => void)[] = [];
    native.answer("listHistory", () => new Promise((r) => pending.push(r)));
    native.answer("clearHistory", () => null);
    render(<HistoryPage />);
    await flush();
    expect(native.callsOf("listHistory").map((c) => c.args)).toEqual([["ws_1", 500]]);

    // A "tb:history" event puts the newest visits into the store: no new request.
    act(() => shellStore.getState().setHistory([visit(9)]));
    await flush();
    expect(native.callsOf("listHistory")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Clear history" }));
    await flush();
    await act(async () => pending[0]!([visit(1), visit(2)]));
    expect(shellStore.getState().history).toEqual([]);
    screen.getByText("No history yet");

    act(() => shellStore.getState().setState(appState([workspace({ id: "ws_2" })])));
    await flush();
    expect(native.callsOf("listHistory").map((c) => c.args)).toEqual([["ws_1", 500], ["ws_2", 500]]);
    await act(async () => pending[1]!([visit(3)]));
    expect(shellStore.getState().history.map((h) => h.id)).toEqual([3]);
  });
});

const download = (f: Partial<DownloadItem>): DownloadItem => ({
  id: "d",
  workspaceId: "ws_1",
  filename: "f.bin",
  savePath: "",
  url: "https://files.example/f.bin",
  totalBytes: 0,
  receivedBytes: 0,
  state: "completed",
  startedAt: Date.now(),
  endedAt: null,
  bytesPerSecond: null,
  etaSeconds: null,
  ...f,
});

describe("downloads page", () => {
  it("shows a pause at once, and clears all but the active downloads", async () => {
    native.answer("pauseDownload", () => null);
    native.answer("removeDownload", () => null);
    shellStore.getState().setDownloads([
      download({ id: "run", state: "progressing", receivedBytes: 2048 }),
      download({ id: "done", startedAt: Date.now() - 1000 }),
    ]);
    render(<DownloadsPage />);
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    screen.getByText("Paused • 2.0 KB");
    expect(shellStore.getState().downloads[0]!.state).toBe("paused");
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    await flush();
    expect(native.callsOf("removeDownload").map((c) => c.args)).toEqual([["done"]]);
    expect(shellStore.getState().downloads.map((d) => d.id)).toEqual(["run"]);
    expect(screen.getByRole("button", { name: "Clear all" })).toHaveProperty("disabled", true);
  });
});

describe("extensions page", () => {
  const entries = [
    { id: "ublock", name: "uBlock Origin", builtin: true, enabled: true, pinned: false },
    { id: "off", name: "Sleeping", enabled: false, unpacked: true, path: "/x" },
  ];

  // The poll's own timer is held, so a slow run cannot slip a poll in between.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval"] });
    return () => vi.useRealTimers();
  });

  it("pins only the built-in and enabled entries, and shows a refused load in the banner", async () => {
    native.answer("listExtensions", () => entries);
    native.answer("loadUnpackedExtension", () => Promise.reject("The folder has no manifest.json."));
    loadStore(appState([workspace()], { extensionsDevMode: true }));
    render(<ExtensionsPage />);
    await screen.findByText("Sleeping");
    expect(document.querySelectorAll("[data-extension='ublock'] [title='Pin to toolbar']")).toHaveLength(1);
    expect(document.querySelectorAll("[data-extension='off'] [title='Pin to toolbar']")).toHaveLength(0);
    screen.getByText("Loaded from: /x");
    const listed = native.callsOf("listExtensions").length;
    fireEvent.click(screen.getByRole("button", { name: "Load unpacked" }));
    await screen.findByText("Couldn't load the extension: The folder has no manifest.json.");
    expect(native.callsOf("listExtensions").length).toBe(listed);
  });

  it("switches the built-in blocker through the settings and others through the core, and removes after asking", async () => {
    native.answer("listExtensions", () => entries);
    native.answer("setExtensionEnabled", () => null);
    native.answer("unloadExtension", () => null);
    render(<ExtensionsPage />);
    await screen.findByText("Sleeping");
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "uBlock Origin" })));
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "Sleeping" })));
    expect(native.callsOf("updateSettings").map((c) => c.args)).toEqual([[{ adBlockerEnabled: false }]]);
    expect(native.callsOf("setExtensionEnabled").map((c) => c.args)).toEqual([["ws_1", "off", true]]);

    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    screen.getByText('Remove "Sleeping"?');
    screen.getByText("This removes it from all your workspaces. The extension folder stays on your computer.");
    const dialog = screen.getByRole("dialog");
    await act(async () => fireEvent.click([...dialog.querySelectorAll("button")].find((b) => b.textContent === "Remove")!));
    expect(native.callsOf("unloadExtension").map((c) => c.args)).toEqual([["ws_1", "off"]]);
  });

  it("ignores a failed poll once a list is shown", async () => {
    native.answer("listExtensions", () => entries);
    render(<ExtensionsPage />);
    await screen.findByText("Sleeping");
    native.answer("listExtensions", () => Promise.reject("busy"));
    await act(async () => vi.advanceTimersByTime(1000));
    await flush();
    expect(native.callsOf("listExtensions")).toHaveLength(2);
    expect(document.querySelector("[data-list-error]")).toBeNull();
    screen.getByText("Sleeping");
  });

  it("says so when the list is refused instead of drawing an empty list", async () => {
    render(<ExtensionsPage />);
    await screen.findByText('The extensions could not be listed: "listExtensions" is not available in this version yet');
    expect(document.querySelector("[data-extension]")).toBeNull();
  });
});
