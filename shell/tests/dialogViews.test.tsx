import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cancelGlass, glassState } from "../src/layout/glass";
import { PAGE_EVENTS } from "../src/pageEvents";
import { shellStore } from "../src/store/shellStore";
import { attachShellKeys } from "../src/shortcuts";
import type { DownloadItem } from "../src/bridge/types";
import { WorkspaceForm } from "../src/views/dialogs/WorkspaceForm";
import { WelcomeDialog } from "../src/views/dialogs/WelcomeDialog";
import { BrowserImport } from "../src/views/dialogs/BrowserImport";
import { ClearDataDialog } from "../src/views/dialogs/ClearDataDialog";
import { ExtensionInstallDialog, ExtensionRemoveDialog } from "../src/views/dialogs/ExtensionDialogs";
import { CommandPalette } from "../src/views/dialogs/CommandPalette";
import { AppMenu } from "../src/views/toolbar/AppMenu";
import { DownloadsPopup } from "../src/views/toolbar/DownloadsPopup";
import { ExtensionsMenu } from "../src/views/toolbar/ExtensionsMenu";
import { ShieldsPopup } from "../src/views/chrome/ShieldsPopup";
import { PageDialogs, showAlert } from "../src/controls/pageDialogs";
import { ProfileMenu, WorkspaceSwitcher } from "../src/views/toolbar/WorkspacePopovers";
import { OmniboxContextMenu } from "../src/views/chrome/OmniboxContextMenu";
import { UpdatePill } from "../src/views/toolbar/UpdatePill";
import { NewTabPage } from "../src/views/dialogs/NewTabPage";
import { recentSitesCache } from "../src/recentSites";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const ok = () => null;

beforeEach(() => {
  vi.useFakeTimers();
  native = fakeNative({ ...QUIET, updateSettings: ok, switchTab: ok, restoreArchivedTab: ok, createTab: () => "tab_new" });
  cancelGlass();
});
afterEach(() => {
  vi.useRealTimers();
});

const profile = (dir: string) => ({
  browser: "chrome",
  displayName: "Google Chrome",
  profileDir: dir,
  profileName: dir,
  profileLabel: null,
  accountName: null,
  accountEmail: null,
  accountAvatar: null,
  bookmarkCount: 2,
  hasHistory: true,
});

/** The create form, opened with no import profiles; its save waits until `refuse` ends it. */
function openCreateFormWithHeldSave() {
  loadStore(appState([workspace()]));
  let refuseSave: (e: unknown) => void = () => {};
  native.answer("scanProfiles", () => []);
  native.answer("createWorkspace", () => new Promise((_, reject) => (refuseSave = reject)));
  shellStore.getState().setShowWorkspaceForm({ mode: "create" });
  render(<WorkspaceForm mode="create" />);
  return { name: screen.getByLabelText("Name"), refuse: (e: unknown) => refuseSave(e) };
}

describe("workspace form", () => {
  it("sends one request for two quick presses, and keeps the form open with the native text when refused", async () => {
    const { name, refuse } = openCreateFormWithHeldSave();
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.keyDown(name, { key: "Enter" });
    await flush();
    expect(native.callsOf("createWorkspace")).toEqual([]);

    fireEvent.change(name, { target: { value: " Work " } });
    const create = screen.getByRole("button", { name: "Create workspace" });
    fireEvent.click(create);
    fireEvent.click(create);
    await flush();
    expect(native.callsOf("createWorkspace")).toHaveLength(1);
    expect(native.callsOf("createWorkspace")[0]!.args[0]).toMatchObject({ name: "Work", proxy: null, incognito: false });
    expect(screen.getByRole("button", { name: "Creating..." })).toHaveProperty("disabled", true);
    await act(async () => refuse("Workspace details are missing."));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("Workspace details are missing.");
    expect(shellStore.getState().showWorkspaceForm).toEqual({ mode: "create" });
    expect(screen.getByRole("button", { name: "Create workspace" })).toHaveProperty("disabled", false);
  });

  it("creates an incognito workspace from an import profile with bookmarks only, and refuses a check without a port", async () => {
    loadStore(appState([workspace()]));
    native.answer("scanProfiles", () => [profile("Profile 1")]);
    native.answer("importProfile", ok);
    render(<WorkspaceForm mode="create" />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: /From another browser/ }));
    fireEvent.click(screen.getByRole("option", { name: /Profile 1/ }));
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("Profile 1");
    fireEvent.click(screen.getByLabelText("Incognito workspace (data discarded when deleted)"));
    fireEvent.change(screen.getByLabelText("Proxy host"), { target: { value: "h.example" } });
    fireEvent.click(screen.getByRole("button", { name: "Check Proxy" }));
    expect(screen.getByText("Enter valid host and port first.")).toBeTruthy();
    expect(native.callsOf("checkProxy")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Create workspace" }));
    await flush();
    const [call] = native.callsOf("importProfile");
    expect(call!.args[0]).toBe("Profile 1");
    expect(call!.args[1]).toMatchObject({ name: "Profile 1", incognito: true, avatar: null, proxy: { host: "h.example", port: 1080 } });
    expect(call!.args[2]).toEqual({ bookmarks: true, history: false });
  });

  it("stays open through Escape while a save runs, the window-wide one too, and then shows the refusal", async () => {
    const detach = attachShellKeys(window);
    const { name, refuse } = openCreateFormWithHeldSave();
    fireEvent.change(name, { target: { value: "Work" } });
    fireEvent.keyDown(name, { key: "Enter" });
    await flush();
    fireEvent.keyDown(name, { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(shellStore.getState().showWorkspaceForm).toEqual({ mode: "create" });
    await act(async () => refuse("A workspace with that name exists."));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("A workspace with that name exists.");
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("Work");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(shellStore.getState().showWorkspaceForm).toBeNull();
    detach();
  });

  it("filters the timezones in the page as typed, keeps each field's keys in it, and closes only the list on Escape", async () => {
    const detach = attachShellKeys(window);
    loadStore(appState([workspace()]));
    native.answer("scanProfiles", () => []);
    shellStore.getState().setShowWorkspaceForm({ mode: "create" });
    render(<WorkspaceForm mode="create" />);
    await flush();
    const zone = screen.getByRole("combobox", { name: "Timezone" });
    expect(screen.queryByRole("listbox")).toBeNull();
    zone.focus();
    fireEvent.change(zone, { target: { value: "asia/to" } });
    await flush();
    const list = screen.getByRole("listbox", { name: "Suggestions" });
    expect(list.id).toBe("workspace-timezone-list");
    const rows = within(list).getAllByRole("option").map((o) => o.textContent);
    expect(rows).toContain("Asia/Tokyo");
    expect(rows.every((z) => z!.toLowerCase().includes("asia/to"))).toBe(true);
    fireEvent.keyDown(zone, { key: "ArrowDown" });
    expect(zone.getAttribute("aria-activedescendant")).toBe("workspace-timezone-list-0");
    fireEvent.keyDown(zone, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(shellStore.getState().showWorkspaceForm).toEqual({ mode: "create" });
    expect(document.activeElement).toBe(zone);

    fireEvent.change(zone, { target: { value: "Asia/Tok" } });
    await flush();
    fireEvent.click(screen.getByRole("option", { name: "Asia/Tokyo" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    const locale = screen.getByRole("combobox", { name: "Language" });
    fireEvent.change(locale, { target: { value: "ja-JP" } });
    expect(screen.getByLabelText<HTMLInputElement>("Timezone").value).toBe("Asia/Tokyo");
    expect(screen.getByLabelText<HTMLInputElement>("Language").value).toBe("ja-JP");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Tokyo" } });
    native.answer("createWorkspace", ok);
    fireEvent.click(screen.getByRole("button", { name: "Create workspace" }));
    await flush();
    expect(native.callsOf("createWorkspace")[0]!.args[0]).toMatchObject({ timezone: "Asia/Tokyo", locale: "ja-JP" });
    detach();
  });

  it("picks an import profile from the keyboard, closes only the list on Escape, and keeps a pasted port to five digits", async () => {
    loadStore(appState([workspace()]));
    native.answer("scanProfiles", () => [profile("Profile 1"), profile("Profile 2")]);
    shellStore.getState().setShowWorkspaceForm({ mode: "create" });
    render(<WorkspaceForm mode="create" />);
    await flush();
    const toggle = screen.getByRole("button", { name: /From another browser/ });
    fireEvent.click(toggle);
    expect(document.activeElement).toBe(screen.getByRole("option", { name: "None" }));
    const list = screen.getByRole("listbox");
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "Enter" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("Profile 2");
    fireEvent.click(screen.getByRole("button", { name: /Profile 2/ }));
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(shellStore.getState().showWorkspaceForm).toEqual({ mode: "create" });

    const host = screen.getByLabelText("Proxy host");
    fireEvent.paste(host, { clipboardData: { getData: () => "h.example:1234567" } });
    expect(screen.getByLabelText<HTMLInputElement>("Proxy host").value).toBe("h.example");
    expect(screen.getByLabelText<HTMLInputElement>("Proxy port").value).toBe("12345");
  });
});

describe("browser import", () => {
  it("imports into the shown workspace once per workspace, holds Look again while running, shows a refusal and needs a chip on", async () => {
    const one = workspace({ id: "ws_1", name: "One" });
    const two = workspace({ id: "ws_2", name: "Two" });
    loadStore(appState([one, two]));
    native.answer("scanProfiles", () => [profile("Profile 1")]);
    let finish: (v: unknown) => void = () => {};
    native.answer("importProfile", () => new Promise((r) => (finish = r)));
    render(<BrowserImport />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Import here" }));
    await flush();
    expect(screen.getByRole("button", { name: "Look again" })).toHaveProperty("disabled", true);
    await act(async () => finish(null));
    await flush();
    expect(native.callsOf("importProfile").map((c) => c.args)).toEqual([["Profile 1", "ws_1", { bookmarks: true, history: true }]]);
    expect(screen.getByRole("button", { name: "Imported" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Look again" })).toHaveProperty("disabled", false);

    // Another workspace has not had it yet; there the import is refused.
    act(() => shellStore.getState().setState({ ...appState([one, two]), activeWorkspaceId: "ws_2" }));
    native.answer("importProfile", () => Promise.reject("The profile is locked."));
    fireEvent.click(screen.getByRole("button", { name: "Import here" }));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("The profile is locked.");
    expect(screen.getByRole("button", { name: "Import here" })).toBeTruthy();

    for (const chip of ["Bookmarks", "History"]) fireEvent.click(screen.getByRole("checkbox", { name: chip }));
    expect(screen.getByRole("button", { name: "Import here" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "New workspace" })).toHaveProperty("disabled", true);
  });
});

describe("welcome dialog", () => {
  it("names no other browser engine in what it promises", () => {
    loadStore(appState([workspace()], { firstLaunchSeen: false }));
    native.answer("scanProfiles", () => []);
    render(<WelcomeDialog onClose={vi.fn()} />);
    expect(screen.getByText(/Each workspace is its own browsing profile/)).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/Chromium/);
  });

  it("leaves the window's own buttons working above its backdrop", async () => {
    loadStore(appState([workspace()], { firstLaunchSeen: false }));
    native.answer("scanProfiles", () => []);
    const onClose = vi.fn();
    render(<WelcomeDialog onClose={onClose} />);
    const backdrop = screen.getByRole("dialog", { name: "Welcome to Tarnix Browser" }).parentElement!;
    fireEvent.click(within(backdrop).getByRole("button", { name: "Minimize (Alt+M)" }));
    fireEvent.click(within(backdrop).getByRole("button", { name: "Close (Alt+Q)" }));
    await flush();
    expect(native.windowOps).toEqual(["minimize", "close"]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("imports the chosen profiles in order and stops at the first failure", async () => {
    loadStore(appState([workspace()], { firstLaunchSeen: false }));
    native.answer("scanProfiles", () => ["a", "b", "c"].map(profile));
    native.answer("importProfile", (args) => {
      if (args[0] === "b") throw "The history could not be read. Close the other browser and try again.";
      return null;
    });
    const onClose = vi.fn();
    render(<WelcomeDialog onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: /Continue/ }));
    await flush();
    await flush();
    const boxes = screen.getAllByRole("checkbox");
    expect(boxes.map((b) => b.textContent)).toEqual(["Aa · Google Chrome2 bookmarks · history", "Bb · Google Chrome2 bookmarks · history", "Cc · Google Chrome2 bookmarks · history"]);
    for (const box of boxes) fireEvent.click(box);
    fireEvent.click(screen.getByRole("button", { name: /Import and finish/ }));
    await flush();
    expect(native.callsOf("importProfile").map((c) => c.args[0])).toEqual(["a", "b"]);
    expect(screen.getByRole("alert").textContent).toBe("The history could not be read. Close the other browser and try again.");
    expect(onClose).not.toHaveBeenCalled();
    expect(native.callsOf("updateSettings")).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(native.callsOf("updateSettings").map((c) => c.args[0])).toEqual([{ firstLaunchSeen: true }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("browsing-data dialog", () => {
  const d = (id: string, state: string, workspaceId = "ws_1") => ({ id, state, workspaceId }) as DownloadItem;

  it("deletes in order, skips running downloads, stops at a failure, and keeps its choice and Escape while busy", async () => {
    loadStore(appState([workspace()]));
    shellStore.getState().setDownloads([d("run", "progressing"), d("done", "completed"), d("pause", "paused"), d("gone", "cancelled"), d("x", "completed", "ws_2")]);
    let finish: () => void = () => {};
    native.answer("clearHistory", () => new Promise<null>((r) => (finish = () => r(null))));
    native.answer("removeDownload", (args) => {
      if (args[0] === "gone") throw "The download list is locked.";
      return null;
    });
    native.answer("clearWorkspaceData", ok);
    render(<ClearDataDialog />);
    act(() => void window.dispatchEvent(new Event(PAGE_EVENTS.clearData)));
    expect(shellStore.getState().shellOverlayCount).toBe(1);
    fireEvent.click(screen.getByRole("checkbox", { name: /Download history/ }));
    fireEvent.click(screen.getByRole("button", { name: "Delete data" }));
    await flush();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Delete browsing data" })).toBeTruthy();
    await act(async () => finish());
    await flush();
    expect(native.methods().filter((m) => ["clearHistory", "removeDownload", "clearWorkspaceData"].includes(m))).toEqual(["clearHistory", "removeDownload", "removeDownload"]);
    expect(native.callsOf("removeDownload").map((c) => c.args[0])).toEqual(["done", "gone"]);
    expect(screen.getByText("The download list is locked.")).toBeTruthy();

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shellStore.getState().shellOverlayCount).toBe(0);
    act(() => void window.dispatchEvent(new Event(PAGE_EVENTS.clearData)));
    expect(screen.getByRole("checkbox", { name: /Download history/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.queryByText("The download list is locked.")).toBeNull();
    for (const name of [/Browsing history/, /Download history/, /Cookies/]) fireEvent.click(screen.getByRole("checkbox", { name }));
    expect(screen.getByRole("button", { name: "Delete data" })).toHaveProperty("disabled", true);
  });
});

describe("extension install dialog", () => {
  it("sends the decline through the native side, then tells the lists and shows the next request", async () => {
    native.answer("confirmExtensionInstall", ok);
    const changed = vi.fn();
    window.addEventListener(PAGE_EVENTS.extensionsChanged, changed);
    render(<ExtensionInstallDialog />);
    await flush();
    const request = (id: string, name: string, update = false) => ({ id, name, version: "1", iconUrl: null, warnings: ["Read your history"], update });
    act(() => {
      native.emit("tb:extension-install", request("a", "Alpha"));
      native.emit("tb:extension-install", request("b", "Beta", true));
    });
    expect(screen.getByRole("heading").textContent).toBe('Add "Alpha"?');
    expect(screen.getByText("Read your history")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await flush();
    expect(native.callsOf("confirmExtensionInstall").map((c) => c.args)).toEqual([["a", false]]);
    expect(changed).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("heading").textContent).toBe('Update "Beta"?');
    window.removeEventListener(PAGE_EVENTS.extensionsChanged, changed);
  });

  it("keeps a refused install with its message, and drops a request whose decline is refused too", async () => {
    native.answer("confirmExtensionInstall", () => Promise.reject("Extension download not found"));
    render(<ExtensionInstallDialog />);
    await flush();
    act(() => native.emit("tb:extension-install", { id: "a", name: "Alpha", version: "1", iconUrl: null, warnings: [], update: false }));
    await flush();
    expect(glassState.getState().on).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Add extension" }));
    await flush();
    expect(screen.getByText("Couldn't add it: Extension download not found")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await flush();
    expect(native.callsOf("confirmExtensionInstall").map((c) => c.args)).toEqual([
      ["a", true],
      ["a", false],
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(glassState.getState().on).toBe(false);
  });
});

describe("extension removal dialog", () => {
  it("removes from the active workspace on Remove and tells the lists; Cancel sends nothing", async () => {
    loadStore(appState([workspace({ id: "ws_a" })]));
    native.answer("unloadExtension", ok);
    const changed = vi.fn();
    window.addEventListener(PAGE_EVENTS.extensionsChanged, changed);
    render(<ExtensionRemoveDialog />);
    await flush();
    act(() => native.emit("tb:extension-remove", { id: "x", name: "Xylo", iconUrl: null }));
    expect(screen.getByText("This removes it from all your workspaces.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => native.emit("tb:extension-remove", { id: "x", name: "Xylo", iconUrl: null }));
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await flush();
    expect(native.callsOf("unloadExtension").map((c) => c.args)).toEqual([["ws_a", "x"]]);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener(PAGE_EVENTS.extensionsChanged, changed);
  });

  it("leaves Enter and Escape to the install dialog while the focus is there", async () => {
    loadStore(appState([workspace()]));
    native.answer("unloadExtension", ok);
    native.answer("confirmExtensionInstall", ok);
    render(
      <>
        <ExtensionRemoveDialog />
        <ExtensionInstallDialog />
      </>,
    );
    await flush();
    act(() => native.emit("tb:extension-remove", { id: "x", name: "Xylo", iconUrl: null }));
    act(() => native.emit("tb:extension-install", { id: "a", name: "Alpha", version: "1", iconUrl: null, warnings: [], update: false }));
    await flush();
    const install = screen.getByRole("dialog", { name: "Add Alpha?" });
    const add = screen.getByRole("button", { name: "Add extension" });
    add.focus();
    fireEvent.keyDown(add, { key: "Enter" });
    fireEvent.keyDown(install, { key: "Escape" });
    await flush();
    expect(native.callsOf("unloadExtension")).toEqual([]);
    expect(native.callsOf("confirmExtensionInstall").map((c) => c.args)).toEqual([["a", false]]);
    // The removal question is still there, and answers its own keys again.
    fireEvent.keyDown(window, { key: "Enter" });
    await flush();
    expect(native.callsOf("unloadExtension")).toHaveLength(1);
  });
});

describe("extensions menu", () => {
  it("lists the active workspace's extensions (the first when none is named) and never lets a late poll replace a newer one", async () => {
    const state = appState([workspace({ id: "ws_1" }), workspace({ id: "ws_2" })]);
    loadStore({ ...state, activeWorkspaceId: "gone" });
    const ext = (id: string) => ({ id, name: `Ext ${id}`, iconUrl: null, enabled: true, pinned: true, builtin: false });
    const answers: ((v: unknown) => void)[] = [];
    native.answer("listExtensions", () => new Promise((r) => answers.push(r)));
    render(<ExtensionsMenu />);
    await flush();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(native.callsOf("listExtensions").map((c) => c.args)).toEqual([["ws_1"], ["ws_1"]]);
    await act(async () => answers[1]!([ext("new")]));
    await act(async () => answers[0]!([ext("old")]));
    expect(screen.getByRole("button", { name: "Ext new" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Ext old" })).toBeNull();
  });
});

describe("workspace switcher", () => {
  it("lists the workspaces but incognito ones, switches from a row and opens the form from New Workspace", async () => {
    native.answer("switchWorkspace", ok);
    loadStore(appState([workspace({ id: "a", name: "Home" }), workspace({ id: "b", name: "Work" }), workspace({ id: "i", name: "Secret", incognito: true })]));
    render(<WorkspaceSwitcher />);
    fireEvent.click(screen.getByRole("button", { name: "Switch workspace" }));
    expect([...document.querySelectorAll("[data-switcher-row]")].map((e) => e.getAttribute("data-switcher-row"))).toEqual(["a", "b"]);
    expect(screen.getByRole("button", { name: "Current workspace" })).toHaveProperty("disabled", true);
    fireEvent.click(document.querySelector("[data-switcher-row=a]")!);
    fireEvent.click(document.querySelector("[data-switcher-row=b]")!);
    await flush();
    expect(native.callsOf("switchWorkspace").map((c) => c.args)).toEqual([["b"]]);
    expect(screen.queryByRole("dialog", { name: "Workspaces" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Switch workspace" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "New Workspace" }));
    expect(shellStore.getState().showWorkspaceForm).toEqual({ mode: "create" });
  });
});

describe("address context menu", () => {
  it.each([
    ["an address", "example.org/x", "Paste and go"],
    ["words", "cats and dogs", "Paste and search for “cats and dogs”"],
  ])("offers paste-and-go for %s on the clipboard, with nothing selected to cut or copy", async (_name, clip, label) => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { readText: () => Promise.resolve(` ${clip} `) } });
    try {
      const input = document.body.appendChild(document.createElement("input"));
      input.value = "typed";
      const onGo = vi.fn();
      render(<OmniboxContextMenu menu={{ x: 10, y: 10 }} input={input} onClose={() => {}} onGo={onGo} />);
      await flush();
      const item = (text: string) => screen.getByRole("menuitem", { name: (n) => n.startsWith(text) });
      expect(item("Copy")).toHaveProperty("disabled", true);
      expect(item("Cut")).toHaveProperty("disabled", true);
      fireEvent.click(item(label));
      expect(onGo).toHaveBeenCalledWith(clip);
      input.remove();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("command palette", () => {
  it("keeps the keyboard's row in view and closes on a click of the backdrop, not a press", () => {
    loadStore(appState([workspace({ tabs: Array.from({ length: 20 }, () => tab()) })]));
    shellStore.getState().setShowCommandPalette(true);
    const shown: Element[] = [];
    // jsdom has no scrolling: record which row is asked to show itself.
    Element.prototype.scrollIntoView = function (this: Element) {
      shown.push(this);
    };
    render(<CommandPalette />);
    const field = screen.getByRole("textbox", { name: "Search" });
    for (let i = 0; i < 11; i++) fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(shown.at(-1)?.getAttribute("data-palette-row")).toBe("11");
    delete (Element.prototype as Partial<Element>).scrollIntoView;
    const backdrop = screen.getByRole("dialog", { name: "Command palette" }).parentElement!;
    fireEvent.mouseDown(backdrop);
    expect(shellStore.getState().showCommandPalette).toBe(true);
    fireEvent.click(backdrop);
    expect(shellStore.getState().showCommandPalette).toBe(false);
  });

  it("restores an archived tab, stops the arrows at the ends, and closes after a row", async () => {
    const ws = workspace({ archivedTabs: [{ id: "arch", url: "https://old.example/", title: "Old zebra", favicon: null, groupId: null, muted: false, archivedAt: 0 }] });
    loadStore(appState([ws]));
    shellStore.getState().setShowCommandPalette(true);
    glassState.setState({ on: true, shot: null });
    render(<CommandPalette />);
    const field = screen.getByRole("textbox", { name: "Search" });
    fireEvent.change(field, { target: { value: "zebra" } });
    fireEvent.keyDown(field, { key: "ArrowUp" });
    for (let i = 0; i < 5; i++) fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(screen.getAllByRole("option").map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "true"]);
    fireEvent.keyDown(field, { key: "Enter" });
    await flush();
    expect(native.callsOf("restoreArchivedTab").map((c) => c.args)).toEqual([["ws_1", "arch"]]);
    expect(native.callsOf("switchTab")).toEqual([]);
    expect(shellStore.getState().showCommandPalette).toBe(false);
  });
});

describe("app menu", () => {
  it("disables the page items on a blank tab, and shows the zoom the native side answers", async () => {
    native.answer("getZoom", () => 1);
    native.answer("zoomPage", () => 1.1);
    loadStore(appState([workspace({ tabs: [tab({ url: "about:tbrowser" })] })]));
    const { unmount } = render(<AppMenu />);
    fireEvent.click(screen.getByRole("button", { name: "Customize and control Tarnix Browser" }));
    await flush();
    expect(screen.getByRole("menuitem", { name: /Print/ })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Make text larger (Ctrl+=)" })).toHaveProperty("disabled", true);
    unmount();

    loadStore(appState([workspace({ tabs: [tab({ url: "https://a.example/" })] })]));
    render(<AppMenu />);
    fireEvent.click(screen.getByRole("button", { name: "Customize and control Tarnix Browser" }));
    await flush();
    expect(screen.getByTitle("Reset to 100% (Ctrl+0)").textContent).toBe("100%");
    fireEvent.click(screen.getByRole("button", { name: "Make text larger (Ctrl+=)" }));
    await flush();
    expect(native.callsOf("zoomPage").map((c) => c.args)).toEqual([[1]]);
    expect(screen.getByTitle("Reset to 100% (Ctrl+0)").textContent).toBe("110%");
  });

  it("says the ad blocker is not bundled where the extension is absent, and opens nothing", async () => {
    native.answer("listExtensions", () => Promise.reject("not supported by this engine: browser extensions"));
    native.answer("openAdblockPopup", () => null);
    loadStore(appState([workspace()]));
    render(<AppMenu />);
    fireEvent.click(screen.getByRole("button", { name: "Customize and control Tarnix Browser" }));
    await flush();
    fireEvent.mouseEnter(screen.getByRole("menuitem", { name: "Extensions" }));
    expect(screen.queryByRole("menuitem", { name: "uBlock Origin" })).toBeNull();
    const item = screen.getByRole("menuitem", { name: "Ad blocker: not bundled" });
    expect(item).toHaveProperty("disabled", true);
    fireEvent.click(item);
    await flush();
    expect(native.callsOf("openAdblockPopup")).toEqual([]);
  });

  it("shows the ad blocker's refusal in the page's own alert", async () => {
    native.answer("openAdblockPopup", () => {
      throw "uBlock Origin is not running yet. Open a page first.";
    });
    loadStore(appState([workspace()]));
    render(
      <>
        <AppMenu />
        <PageDialogs />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Customize and control Tarnix Browser" }));
    fireEvent.mouseEnter(screen.getByRole("menuitem", { name: "Extensions" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "uBlock Origin" }));
    await flush();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("alertdialog").textContent).toContain("uBlock Origin is not running yet. Open a page first.");
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

describe("downloads popover", () => {
  it("marks a paused download at once, before the native answer", async () => {
    native.answer("pauseDownload", () => new Promise(() => {}));
    loadStore(appState([workspace()]));
    const now = Date.now();
    shellStore.getState().setDownloads([{ id: "d", workspaceId: "ws_1", filename: "a.zip", savePath: "", url: "", totalBytes: 2048, receivedBytes: 1024, state: "progressing", startedAt: now, endedAt: null, bytesPerSecond: 10, etaSeconds: 5 }]);
    render(<DownloadsPopup />);
    fireEvent.click(screen.getByRole("button", { name: "Downloads" }));
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(native.callsOf("pauseDownload").map((c) => c.args)).toEqual([["d"]]);
    expect(screen.getByText(/^Paused • /)).toBeTruthy();
  });

  it("closes when the shown page changes, as when the Downloads page opens, and on Escape in the page", async () => {
    const started = { id: "d", workspaceId: "ws_1", filename: "a.zip", savePath: "", url: "", totalBytes: 2048, receivedBytes: 1, state: "progressing", startedAt: Date.now(), endedAt: null, bytesPerSecond: 1, etaSeconds: 5 } as const;
    const page = (url: string) => {
      loadStore(appState([workspace({ tabs: [tab({ url })] })]));
      shellStore.getState().setDownloads([started]);
    };
    page("https://a.example/");
    render(<DownloadsPopup />);
    fireEvent.click(screen.getByRole("button", { name: "Downloads" }));
    expect(screen.getByRole("dialog", { name: "Recent downloads" })).toBeTruthy();
    act(() => shellStore.getState().setDownloads([{ ...started, receivedBytes: 2 }]));
    expect(screen.getByRole("dialog", { name: "Recent downloads" })).toBeTruthy();
    act(() => page("tarnix://downloads"));
    expect(screen.queryByRole("dialog", { name: "Recent downloads" })).toBeNull();
    // Escape pressed in the web page reaches the shell as a forwarded key.
    const detach = attachShellKeys(window);
    fireEvent.click(screen.getByRole("button", { name: "Downloads" }));
    expect(screen.getByRole("dialog", { name: "Recent downloads" })).toBeTruthy();
    act(() => native.emit("tb:key", { key: "Escape", ctrl: false, shift: false, alt: false }));
    expect(screen.queryByRole("dialog", { name: "Recent downloads" })).toBeNull();
    detach();
  });

  it("takes the focus into the opened panel, where Enter opens a finished download", async () => {
    native.answer("openDownload", ok);
    loadStore(appState([workspace()]));
    const now = Date.now();
    shellStore.getState().setDownloads([{ id: "d", workspaceId: "ws_1", filename: "a.zip", savePath: "/tmp/a.zip", url: "", totalBytes: 2048, receivedBytes: 2048, state: "completed", startedAt: now, endedAt: now, bytesPerSecond: 0, etaSeconds: 0 }]);
    render(<DownloadsPopup />);
    const opener = screen.getByRole("button", { name: "Downloads" });
    opener.focus();
    fireEvent.click(opener);
    const panel = document.querySelector("[data-popover-panel]")!;
    expect(panel.contains(document.activeElement)).toBe(true);
    const row = screen.getByRole("button", { name: /Open a\.zip|a\.zip/ });
    row.focus();
    fireEvent.keyDown(row, { key: "Enter" });
    expect(native.callsOf("openDownload").map((c) => c.args)).toEqual([["d"]]);
  });
});

describe("shields popup", () => {
  it("says ad blocking is not bundled where the extension is absent, and then opens nothing", async () => {
    native.answer("getShieldRules", () => ({ effective: {}, siteOverride: null }));
    native.answer("getShieldStats", () => ({}));
    native.answer("listCookies", () => []);
    native.answer("openAdblockPopup", ok);
    loadStore(appState([workspace({ tabs: [tab({ url: "https://a.example/" })] })]));
    const cases: [() => unknown, boolean][] = [
      [() => [], false],
      [() => Promise.reject("not supported by this engine: extensions"), false],
      [() => [{ id: "ublock", name: "uBlock Origin", builtin: true }], true],
      // No answer: the row stays as it was.
      [() => Promise.reject("busy"), true],
    ];
    let opened = 0;
    for (const [list, bundled] of cases) {
      native.answer("listExtensions", list);
      const onClose = vi.fn();
      const view = render(<ShieldsPopup open onClose={onClose} anchor={null} />);
      await flush();
      const row = document.querySelector<HTMLElement>("[data-adblock-row]")!;
      expect(row.textContent).toContain(bundled ? "Trackers & ads: uBlock Origin" : "Trackers & ads: not bundled");
      expect(row.tagName).toBe(bundled ? "BUTTON" : "DIV");
      fireEvent.click(row);
      await flush();
      if (bundled) opened += 1;
      expect(native.callsOf("openAdblockPopup")).toHaveLength(opened);
      expect(onClose).toHaveBeenCalledTimes(bundled ? 1 : 0);
      view.unmount();
    }
  });

  it("sends allow, deny and reset for three clicks on a permission", async () => {
    const rules = { effective: { blockScripts: false }, siteOverride: null };
    native.answer("getShieldRules", () => rules);
    native.answer("getShieldStats", () => ({ videosBlocked: 0, scriptsBlocked: 4, httpsUpgrades: 1, thirdPartyCookiesBlocked: 0 }));
    native.answer("listCookies", () => []);
    native.answer("setSitePermission", ok);
    const states = [null, { origin: "https://www.a.example", allow: ["geolocation"], deny: [] }, { origin: "https://www.a.example", allow: [], deny: ["geolocation"] }];
    const load = (i: number) => loadStore(appState([workspace({ tabs: [tab({ url: "https://www.a.example/x" })], sitePermissions: states[i] ? [states[i]] : [] })]));
    load(0);
    render(<ShieldsPopup open onClose={() => {}} anchor={null} />);
    await flush();
    expect(native.callsOf("getShieldStats")[0]!.args).toEqual(["ws_1", "https://a.example"]);
    expect(screen.getByText("a.example")).toBeTruthy();
    // The scripts count shows, but stays out of the total while scripts are allowed.
    expect(document.querySelector("[data-shield-total]")!.textContent).toBe("1");
    for (const i of [0, 1, 2]) {
      act(() => load(i));
      fireEvent.click(document.querySelector("[data-permission=geolocation]")!);
    }
    act(() => load(0));
    expect(native.callsOf("setSitePermission").map((c) => c.args[3])).toEqual(["allow", "deny", "reset"]);
    expect(document.querySelector("[data-permission=geolocation]")!.textContent).toContain("Ask");
  });
});

it("queues page alerts one after another", async () => {
  render(<PageDialogs />);
  let first = false;
  act(() => {
    void showAlert("one").then(() => (first = true));
    void showAlert("two");
  });
  expect(screen.getByRole("alertdialog").textContent).toContain("one");
  fireEvent.keyDown(window, { key: "Enter" });
  await flush();
  expect(first).toBe(true);
  expect(screen.getByRole("alertdialog").textContent).toContain("two");
});

describe("toolbar popovers", () => {
  it("shows an incognito workspace's profile menu without picture controls", async () => {
    loadStore(appState([workspace({ incognito: true, name: "Secret" }), workspace({ id: "ws_2", name: "Other" })]));
    render(<ProfileMenu />);
    fireEvent.click(screen.getByRole("button", { name: "Incognito" }));
    const panel = screen.getByRole("dialog", { name: "Profile" });
    expect(panel.textContent).toContain("Incognito");
    expect(screen.queryByRole("button", { name: "Add your picture" })).toBeNull();
    expect(screen.queryByText("Remove picture")).toBeNull();
    expect(panel.querySelector(".lucide-camera")).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: /Other$/ }));
    await flush();
    expect(native.callsOf("switchWorkspace").map((c) => c.args)).toEqual([["ws_2"]]);
    expect(screen.queryByRole("dialog", { name: "Profile" })).toBeNull();
  });

  it("draws the update pill only when ready, and leaves out the install-on-close sentence without automatic checks", async () => {
    native.answer("getUpdateState", () => ({ status: "ready", currentVersion: "2.0.13", nextVersion: "2.1.0", releaseNotes: "Fixes" }));
    native.answer("installUpdate", () => {
      throw "no";
    });
    loadStore(appState([workspace()], { updateAutoCheck: false }));
    render(<UpdatePill />);
    await flush();
    fireEvent.click(screen.getByTitle("Tarnix Browser 2.1.0 is ready to install"));
    const panel = screen.getByRole("dialog", { name: "Update ready" });
    expect(panel.textContent).toContain("Version 2.1.0 (you have 2.0.13)");
    expect(panel.textContent).toContain("Your tabs reopen after the restart.");
    expect(panel.textContent).not.toContain("If you wait");
    fireEvent.click(screen.getByRole("button", { name: "Restart now" }));
    await flush();
    expect(screen.getByText("Couldn't start the update. Close the browser, open it again and retry.")).toBeTruthy();
  });
});

describe("new-tab page", () => {
  it.each([
    ["takes the focus 50 ms after it is shown", false],
    ["leaves it where the user is already typing", true],
  ])("%s", async (_name, typingElsewhere) => {
    loadStore(appState([workspace()]));
    const other = document.body.appendChild(document.createElement("input"));
    if (typingElsewhere) other.focus();
    render(<NewTabPage />);
    await act(() => vi.advanceTimersByTimeAsync(60));
    expect(document.activeElement).toBe(typingElsewhere ? other : screen.getByPlaceholderText("Search or enter URL…"));
    other.remove();
  });

  it.each([
    ["refused", () => Promise.reject("no tab")],
    ["accepted while the tab stays blank", () => null],
  ])("covers itself while navigating and comes back when the navigation is %s", async (_name, answer) => {
    loadStore(appState([workspace()]));
    native.answer("navGo", answer);
    render(<NewTabPage />);
    const field = screen.getByPlaceholderText("Search or enter URL…");
    fireEvent.change(field, { target: { value: "about:blank" } });
    fireEvent.submit(field.closest("form")!);
    expect(screen.queryByPlaceholderText("Search or enter URL…")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(native.callsOf("navGo").map((c) => c.args)).toEqual([["about:blank"]]);
    expect(screen.getByPlaceholderText("Search or enter URL…")).toBeTruthy();
  });

  it.each([
    ["scripts when the site blocks them", () => ({ effective: { blockScripts: true } }), "11 blocked this session"],
    ["no scripts when the rules are refused", () => Promise.reject("no rules"), "6 blocked this session"],
  ])("counts what the shields blocked in its workspace: %s", async (_name, rules, text) => {
    loadStore(appState([workspace({ tabs: [tab({ url: "about:tbrowser" })] })]));
    native.answer("getShieldRules", rules);
    render(<NewTabPage />);
    await flush();
    const stats = { videosBlocked: 1, scriptsBlocked: 5, httpsUpgrades: 2, thirdPartyCookiesBlocked: 3 };
    act(() => native.emit("tb:shield-stats", { workspaceId: "ws_other", origin: "https://a.example", stats }));
    await flush();
    expect(document.querySelector("[data-blocked-counter]")).toBeNull();
    act(() => native.emit("tb:shield-stats", { workspaceId: "ws_1", origin: "https://a.example", stats }));
    await flush();
    expect(document.querySelector("[data-blocked-counter]")?.textContent).toBe(text);
  });

  it("paints a prefetched workspace's sites at once and fetches again after a removal", async () => {
    const site = (id: number, workspaceId: string) => ({ id, workspaceId, url: `https://s${id}.example/`, title: `Site ${id}`, visitedAt: Date.now() });
    recentSitesCache.set("ws_2", [site(2, "ws_2")]);
    let listed = [site(1, "ws_1"), site(3, "ws_1")];
    native.answer("listRecentSites", (args) => (args[0] === "ws_1" ? listed : new Promise(() => {})));
    native.answer("removeSiteHistory", () => {
      listed = listed.slice(1);
      return null;
    });
    const one = workspace();
    const two = workspace({ id: "ws_2", name: "Two" });
    loadStore(appState([one, two]));
    render(<NewTabPage />);
    await flush();
    expect([...document.querySelectorAll("[data-recent-site]")].map((e) => e.getAttribute("data-recent-site"))).toEqual(["https://s1.example/", "https://s3.example/"]);
    fireEvent.click(screen.getByRole("button", { name: "More actions for Site 1" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove site from history" }));
    await flush();
    expect(native.callsOf("removeSiteHistory").map((c) => c.args)).toEqual([["ws_1", "https://s1.example/"]]);
    expect([...document.querySelectorAll("[data-recent-site]")].map((e) => e.getAttribute("data-recent-site"))).toEqual(["https://s3.example/"]);

    // The second workspace's answer never comes: its prefetched list shows.
    act(() => shellStore.getState().setState({ ...appState([one, two]), activeWorkspaceId: "ws_2" }));
    expect([...document.querySelectorAll("[data-recent-site]")].map((e) => e.getAttribute("data-recent-site"))).toEqual(["https://s2.example/"]);
  });
});
