// The library pages as a user works them: workspaces (pinned sites, archived
// tabs, the proxy health line), bookmarks (move, rename, folders) and downloads.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Bookmark, DownloadItem } from "../src/bridge/types";
import { shellStore } from "../src/store/shellStore";
import { BookmarksPage } from "../src/views/library/BookmarksPage";
import { DownloadsPage } from "../src/views/library/DownloadsPage";
import { WorkspacesPage } from "../src/views/library/WorkspacesPage";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const ok = () => null;
const argsOf = (method: string) => native.callsOf(method).map((c) => c.args);

beforeEach(() => {
  native = fakeNative({
    ...QUIET,
    switchWorkspace: ok, createTab: ok, updateWorkspace: ok, restoreArchivedTab: ok, removeArchivedTab: ok,
    clearArchivedTabs: ok, openDownload: ok, showDownload: ok, resumeDownload: ok, cancelDownload: ok, pathsExist: ([p]) => p,
    updateBookmark: ([id, patch]) => ({ ...bookmark({ id: id as string }), ...(patch as object) }),
  });
});

describe("workspaces page", () => {
  const archived = (id: string, archivedAt: number) => ({ id, url: `https://${id}.example/`, title: id, favicon: null, groupId: null, muted: false, archivedAt });

  it("pins the current tab, opens a pinned site in its workspace and removes it", async () => {
    const current = tab({ url: "https://docs.example/page" });
    loadStore(appState([workspace({ tabs: [current] }), workspace({ id: "ws_2", name: "Work", pinnedAppUrls: ["https://mail.example/"] })]));
    render(<WorkspacesPage />);
    fireEvent.click(screen.getAllByRole("button", { name: "Pin current tab as site shortcut" })[0]!);
    expect(argsOf("updateWorkspace")).toEqual([["ws_1", { pinnedAppUrls: ["https://docs.example/page"] }]]);

    fireEvent.click(screen.getByTitle("https://mail.example/"));
    expect(argsOf("switchWorkspace")).toEqual([["ws_2"]]);
    expect(argsOf("createTab")).toEqual([[{ workspaceId: "ws_2", url: "https://mail.example/", activate: true }]]);
    fireEvent.click(screen.getByRole("button", { name: "Remove pinned site" }));
    expect(argsOf("updateWorkspace").at(-1)).toEqual(["ws_2", { pinnedAppUrls: [] }]);
  });

  it("lists archived tabs newest first, and restores, closes or clears them", () => {
    loadStore(appState([workspace({ archivedTabs: [archived("old", 1), archived("mid", 2), archived("new", 3)] })]));
    render(<WorkspacesPage />);
    fireEvent.click(screen.getByRole("button", { name: /Personal — 3 archived/ }));
    const rows = [...document.querySelectorAll<HTMLElement>("[data-archived-tab]")].map((e) => e.dataset.archivedTab);
    expect(rows).toEqual(["new", "mid", "old"]);
    const row = (id: string) => document.querySelector(`[data-archived-tab='${id}']`)!;
    fireEvent.click(row("mid").querySelector("[aria-label='Carry on with this tab']")!);
    fireEvent.click(row("old").querySelector("[aria-label='Close tab']")!);
    fireEvent.click(screen.getByRole("button", { name: "Close all" }));
    expect(argsOf("restoreArchivedTab")).toEqual([["ws_1", "mid"]]);
    expect(argsOf("removeArchivedTab")).toEqual([["ws_1", "old"]]);
    expect(argsOf("clearArchivedTabs")).toEqual([["ws_1"]]);
  });

  it("ends the proxy health line with the last error after '· '", () => {
    const proxy = { protocol: "http", host: "p.example", port: 8080, username: null, password: null };
    loadStore(appState([workspace({ proxy, proxyStatus: { healthErrors: 2, lastError: "timed out" } as never })]));
    render(<WorkspacesPage />);
    expect(screen.getByText(/^health errors:/).textContent).toBe("health errors: 2· timed out");
  });
});

const bookmark = (f: Partial<Bookmark>): Bookmark => ({
  id: "b", workspaceId: "ws_1", title: "t", url: "https://b.example/", folder: null, showOnBar: false, createdAt: 1,
  readLater: false, readAt: null, ...f,
});

describe("bookmarks page", () => {
  beforeEach(() => {
    loadStore(appState([workspace()]));
    shellStore.getState().setBookmarks([
      bookmark({ id: "in", title: "Inside", folder: "Docs" }),
      bookmark({ id: "loose", title: "Loose" }),
    ]);
  });
  const docs = () => screen.getByRole("button", { name: /Docs/ });

  it("moves a bookmark into a folder and back out with the row's chips", async () => {
    render(<BookmarksPage />);
    const loose = document.querySelector("[data-bookmark='loose']")!;
    fireEvent.click(loose.querySelector("[aria-label='Move to folder']")!);
    fireEvent.click(screen.getByRole("button", { name: "Docs" }));
    await flush();
    expect(argsOf("updateBookmark")).toEqual([["loose", { folder: "Docs" }]]);
    expect(shellStore.getState().bookmarks.find((b) => b.id === "loose")!.folder).toBe("Docs");

    fireEvent.click(docs());
    const inside = document.querySelector("[data-bookmark='in']")!;
    fireEvent.click(inside.querySelector("[aria-label='Move to folder']")!);
    fireEvent.click(screen.getByRole("button", { name: "Remove from folder" }));
    await flush();
    expect(argsOf("updateBookmark").at(-1)).toEqual(["in", { folder: null }]);
  });

  it("renames through the menu, keeping the name when the prompt is cancelled", async () => {
    render(<BookmarksPage />);
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce(null).mockReturnValueOnce("  Fresh  ");
    const loose = document.querySelector("[data-bookmark='loose'] > div")!;
    for (let i = 0; i < 2; i++) {
      fireEvent.contextMenu(loose);
      fireEvent.click(screen.getByText("Rename…"));
      await flush();
    }
    expect(prompt).toHaveBeenCalledWith("Bookmark name", "Loose");
    expect(argsOf("updateBookmark")).toHaveLength(1);
    expect(argsOf("updateBookmark")[0]![0]).toBe("loose");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a pointer-down on a bookmark outside every folder", () => fireEvent.pointerDown(document.querySelector("[data-bookmark='loose'] > div")!)],
    ["a pointer-down beside the list", () => fireEvent.pointerDown(document.body)],
  ])("collapses the open folders on %s", (_what, act) => {
    render(<BookmarksPage />);
    fireEvent.click(docs());
    expect(docs().getAttribute("aria-expanded")).toBe("true");
    // Inside a folder's block the folder stays open.
    fireEvent.pointerDown(document.querySelector("[data-bookmark='in'] > div")!);
    expect(docs().getAttribute("aria-expanded")).toBe("true");
    act();
    expect(docs().getAttribute("aria-expanded")).toBe("false");
  });
});

const download = (f: Partial<DownloadItem>): DownloadItem => ({
  id: "d", workspaceId: "ws_1", filename: "f.bin", savePath: "/dl/f.bin", url: "https://files.example/f.bin", totalBytes: 100,
  receivedBytes: 40, state: "completed", startedAt: Date.now(), endedAt: null, bytesPerSecond: null, etaSeconds: null, ...f,
});

describe("downloads page", () => {
  it.each([
    ["resumes a paused download", { state: "paused" }, () => screen.getByRole("button", { name: /Resume/ }), "resumeDownload", "progressing"],
    ["cancels a running download", { state: "progressing" }, () => screen.getByRole("button", { name: "Cancel" }), "cancelDownload", "cancelled"],
    ["opens a finished file from its name", {}, () => screen.getByRole("button", { name: "f.bin" }), "openDownload", "completed"],
    ["shows a finished file in its folder", {}, () => screen.getByRole("button", { name: "Show in folder" }), "showDownload", "completed"],
  ] as const)("%s", async (_what, fields, control, method, state) => {
    loadStore(appState([workspace()]));
    shellStore.getState().setDownloads([download(fields as Partial<DownloadItem>)]);
    render(<DownloadsPage />);
    await flush();
    fireEvent.click(control());
    await flush();
    expect(argsOf(method)).toEqual([["d"]]);
    expect(shellStore.getState().downloads[0]!.state).toBe(state);
  });
});
