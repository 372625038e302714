import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ColorSwatches } from "../src/controls/ColorSwatches";
import { ConfirmDialog } from "../src/controls/ConfirmDialog";
import { ToggleSwitch } from "../src/controls/controls";
import { installDropGuard } from "../src/controls/dropGuard";
import { SiteIcon, WorkspaceAvatar } from "../src/controls/pictures";
import { effectiveFocusTabId, focusTab } from "../src/controls/tabFocus";
import { beginWindowDrag, watchWindowDragEnd } from "../src/controls/windowDrag";
import { cancelGlass, glassState } from "../src/layout/glass";
import { shellStore } from "../src/store/shellStore";
import { appState, fakeNative, loadStore, QUIET, tab, workspace } from "./fakeNative";

let native: ReturnType<typeof fakeNative>;
beforeEach(() => {
  native = fakeNative({ ...QUIET, switchTab: () => null });
  loadStore();
  cancelGlass();
});

describe("SiteIcon", () => {
  const srcs = (c: HTMLElement) => [...c.querySelectorAll("img")].map((i) => i.getAttribute("src"));

  it("tries the favicon, then the site's own icon, then shows the globe", () => {
    const { container } = render(<SiteIcon favicon="https://cdn.example/f.png" url="https://a.example/page" />);
    expect(srcs(container)).toEqual(["https://cdn.example/f.png"]);
    fireEvent.error(container.querySelector("img")!);
    expect(srcs(container)).toEqual(["https://a.example/favicon.ico"]);
    fireEvent.error(container.querySelector("img")!);
    expect(srcs(container)).toEqual([]);
    expect(container.querySelector("svg.lucide-globe")).not.toBeNull();
  });

  it("shows the dot while loading, even with a favicon, and never a picture for an internal page", () => {
    const loading = render(<SiteIcon favicon="https://cdn.example/f.png" url="https://a.example/" loading />);
    expect(loading.container.querySelector(".breathing-dot")).not.toBeNull();
    expect(loading.container.querySelector("img")).toBeNull();
    const internal = render(<SiteIcon favicon="https://cdn.example/f.png" url="tarnix://settings/privacy" loading />);
    expect(internal.container.querySelector("img")).toBeNull();
    expect(internal.container.querySelector("svg.lucide-settings")).not.toBeNull();
  });
});

describe("WorkspaceAvatar", () => {
  it("draws the initials in the workspace colour without a picture, and falls back when one fails", () => {
    const ws = workspace({ name: "deep  work", color: "#22c55e", avatar: "https://pic.example/a.png" });
    const { container } = render(<WorkspaceAvatar workspace={ws} size={30} />);
    fireEvent.error(container.querySelector("img")!);
    const badge = screen.getByText("DW");
    expect(badge.style.fontSize).toBe("12px");
    expect(badge.style.background).toBe("rgb(34, 197, 94)");
  });
});

describe("ToggleSwitch", () => {
  it("is a labelled switch that asks for the opposite", () => {
    const onChange = vi.fn();
    render(<ToggleSwitch on={false} onChange={onChange} label="Block pop-ups" />);
    const sw = screen.getByRole("switch", { name: "Block pop-ups" });
    expect(sw.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(true);
  });
});

describe("ColorSwatches", () => {
  it("names each colour, presses and marks only the chosen one, and asks for the one clicked", () => {
    const onChange = vi.fn();
    render(
      <ColorSwatches
        colors={["#111111", "#222222"]}
        value="#222222"
        onChange={onChange}
        className="row"
        swatchClass={(c, chosen) => (chosen ? `chosen ${c}` : c)}
        mark={<i data-mark />}
      />,
    );
    const [first, second] = [screen.getByRole("button", { name: "#111111" }), screen.getByRole("button", { name: "#222222" })];
    expect([first.getAttribute("aria-pressed"), second.getAttribute("aria-pressed")]).toEqual(["false", "true"]);
    expect([first.className, second.className]).toEqual(["#111111", "chosen #222222"]);
    expect([first.querySelector("[data-mark]"), second.querySelector("[data-mark]")].map(Boolean)).toEqual([false, true]);
    fireEvent.click(first);
    expect(onChange).toHaveBeenCalledWith("#111111");
  });
});

describe("ConfirmDialog", () => {
  it("turns the glass on, focuses cancel, answers Escape and Enter anywhere, and undoes the glass", async () => {
    vi.useFakeTimers();
    try {
      const onConfirm = vi.fn();
      const onCancel = vi.fn();
      const view = render(<ConfirmDialog title="Delete workspace?" message="Its tabs go too." onConfirm={onConfirm} onCancel={onCancel} />);
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(glassState.getState().on).toBe(true);
      expect(document.activeElement?.textContent).toBe("Cancel");
      fireEvent.keyDown(document.body, { key: "Enter" });
      fireEvent.keyDown(document.body, { key: "Escape" });
      expect(onConfirm).toHaveBeenCalledTimes(1);
      expect(onCancel).toHaveBeenCalledTimes(1);
      view.unmount();
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(glassState.getState().on).toBe(false);
      expect(native.callsOf("setOverlay").map((c) => c.args[0])).toEqual([true, false]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("cancels on a mouse-down on the backdrop, not on the dialog", () => {
    const onCancel = vi.fn();
    render(<ConfirmDialog title="Delete?" onConfirm={() => {}} onCancel={onCancel} />);
    const dialog = screen.getByRole("dialog");
    fireEvent.mouseDown(dialog);
    fireEvent.mouseDown(screen.getByText("Delete?"));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

describe("tab focus", () => {
  it("focuses in the page at once and asks the native side", async () => {
    loadStore(appState([workspace({ tabs: [tab({ id: "a" }), tab({ id: "b" })], activeTabId: "a" })]));
    focusTab({ id: "ws_1" }, "b");
    expect(shellStore.getState().tabFocusOverride).toEqual({ ws_1: "b" });
    await vi.waitFor(() => expect(native.calls).toEqual([{ method: "switchTab", args: ["ws_1", "b"] }]));
  });

  it.each([
    [{ ws_1: "o" }, "f", "o"],
    [{}, "f", "f"],
    [{}, null, "a"],
  ])("effectiveFocusTabId with overrides %j and focus %j is %j", (overrides, focusedTabId, expected) => {
    expect(effectiveFocusTabId(workspace({ activeTabId: "a", focusedTabId }), overrides)).toBe(expected);
  });

  it("has no focus without a workspace", () => {
    expect(effectiveFocusTabId(null, {})).toBeNull();
  });
});

describe("window drag", () => {
  let stop: () => void;
  beforeEach(() => {
    stop = watchWindowDragEnd();
  });
  afterEach(() => stop());

  const down = (target: Element, button = 0) => beginWindowDrag({ button, target, clientX: 100, clientY: 100 });
  const move = (dx: number, dy: number) => fireEvent.mouseMove(window, { clientX: 100 + dx, clientY: 100 + dy });

  it("starts once the mouse has moved 5 px, not at 4, and stops on release", async () => {
    const bar = document.createElement("div");
    document.body.append(bar);
    down(bar);
    move(2, 2);
    move(-4, 0);
    await Promise.resolve();
    expect(native.windowOps).toEqual([]);
    move(3, 2);
    move(30, 0);
    fireEvent.mouseUp(window);
    await vi.waitFor(() => expect(native.windowOps).toEqual(["startDrag"]));
    bar.remove();
  });

  it("ignores other buttons and presses on controls inside the bar", async () => {
    const bar = document.createElement("div");
    const button = document.createElement("button");
    const marked = document.createElement("span");
    marked.setAttribute("data-window-interactive", "");
    bar.append(button, marked);
    document.body.append(bar);
    for (const [target, b] of [[bar, 2], [button, 0], [marked, 0]] as const) {
      down(target, b);
      move(20, 20);
      fireEvent.mouseUp(window);
    }
    await Promise.resolve();
    expect(native.windowOps).toEqual([]);
    bar.remove();
  });
});

describe("drop guard", () => {
  const drop = (target: Element, types: string[]) => {
    const e = new Event("drop", { bubbles: true, cancelable: true }) as DragEvent;
    Object.defineProperty(e, "dataTransfer", { value: { types, dropEffect: "copy" } });
    target.dispatchEvent(e);
    return e;
  };

  it("blocks files anywhere and lets text into fields", () => {
    const stop = installDropGuard(window);
    const input = document.createElement("input");
    const div = document.createElement("div");
    document.body.append(input, div);
    expect(drop(div, ["text/plain"]).defaultPrevented).toBe(true);
    expect(drop(input, ["Files"]).defaultPrevented).toBe(true);
    const text = drop(input, ["text/plain"]);
    expect(text.defaultPrevented).toBe(false);
    expect(text.dataTransfer!.dropEffect).toBe("copy");
    stop();
    input.remove();
    div.remove();
  });
});
