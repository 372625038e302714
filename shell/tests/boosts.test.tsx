import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { BoostsPage } from "../src/views/boosts/BoostsPage";
import { isReservedCombo, keyComboText, type Boost } from "../src/views/boosts/keyCombo";
import { fakeNative } from "./fakeNative";

const key = (k: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  key: k,
  ctrlKey: !!mods.ctrl,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
  metaKey: !!mods.meta,
});

describe("key texts", () => {
  it.each([
    [key("t", { ctrl: true }), "Ctrl+T"],
    [key("!", { shift: true }), "Shift+!"],
    [key(" ", { alt: true }), "Alt+Space"],
    [key("k", { ctrl: true, alt: true, shift: true, meta: true }), "Ctrl+Alt+Shift+K"],
    [key("ArrowLeft"), "ArrowLeft"],
    [key("Shift", { shift: true }), undefined],
    [key("Dead"), undefined],
  ])("%o gives %s", (event, text) => {
    expect(keyComboText(event)).toBe(text);
  });

  it("reserves the browser's combinations only", () => {
    const reserved = ["Ctrl+T", "Ctrl+0", "Ctrl+,", "Ctrl+F5", "Ctrl+Shift+T", "Ctrl+Shift+Tab", "Alt+D", "Alt+Space",
      "F5", "Shift+F12", "F1", "Ctrl+Z", "Ctrl+-", "Ctrl+ArrowUp", "Escape", "Shift+Tab", "PageDown"];
    const free = ["Ctrl+Shift+K", "Alt+K", "Ctrl+Alt+T", "K", "Shift+F1", "Shift+F7", "F2", "Ctrl+B", "Alt+ArrowUp"];
    expect(reserved.filter((k) => !isReservedCombo(k))).toEqual([]);
    expect(free.filter(isReservedCombo)).toEqual([]);
  });
});

describe("boosts page", () => {
  let native: ReturnType<typeof fakeNative>;
  let stored: Boost[];

  beforeEach(() => {
    stored = [];
    native = fakeNative({
      listBoosts: () => stored,
      saveBoost: ([b]) => {
        const boost = { ...(b as Boost), id: (b as Boost).id ?? `boost_${stored.length + 1}` };
        stored = [...stored.filter((x) => x.id !== boost.id), boost];
        return boost;
      },
      toggleBoost: () => null,
      deleteBoost: () => null,
    });
  });

  const open = async () => {
    render(<BoostsPage />);
    await act(async () => {});
  };
  const press = (k: string, mods: Parameters<typeof key>[1] = {}) => fireEvent.keyDown(window, key(k, mods));

  it("shows the empty state, then creates a boost labelled by its site", async () => {
    await open();
    expect(screen.getByText("No boosts yet")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("New boost"));
    expect(screen.queryByText("No boosts yet")).toBeNull();
    const save = screen.getByRole("button", { name: /Save/ });
    expect(save).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Site"), { target: { value: "  a.test  " } });
    fireEvent.change(screen.getByLabelText("CSS"), { target: { value: "body{color:red}" } });
    await act(async () => fireEvent.click(save));
    expect(native.callsOf("saveBoost")[0]!.args[0]).toEqual({
      origin: "a.test", label: "a.test", css: "body{color:red}", js: "", shortcuts: [], enabled: true,
    });
    expect(document.querySelector("[data-boost-editor]")).toBeNull();
    expect(screen.getByText("CSS")).toBeTruthy();
  });

  it("records shortcut keys at once, refuses reserved and repeated ones, and validates values", async () => {
    await open();
    fireEvent.click(screen.getByLabelText("New boost"));
    fireEvent.change(screen.getByLabelText("Site"), { target: { value: "mail.test" } });
    fireEvent.click(screen.getByRole("tab", { name: "Shortcuts" }));
    fireEvent.click(screen.getByRole("button", { name: /Add shortcut/ }));
    expect(screen.getByText("Press the keys…")).toBeTruthy();
    press("t", { ctrl: true });
    expect(screen.getByRole("alert").textContent).toBe("Ctrl+T is already used by the browser");
    press("k", { ctrl: true, shift: true });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Ctrl+Shift+K")).toBeTruthy();

    // A second shortcut may not take the first one's keys.
    fireEvent.click(screen.getByRole("button", { name: /Add shortcut/ }));
    press("k", { ctrl: true, shift: true });
    expect(screen.getByRole("alert").textContent).toBe("Ctrl+Shift+K is already used in this boost");
    press("g");
    expect(screen.getByRole("tab", { name: "Shortcuts (2)" })).toBeTruthy();

    // "click" needs a value; "top" does not.
    const save = screen.getByRole("button", { name: /Save/ });
    expect(screen.getByText("Give each shortcut its keys and what to do.")).toBeTruthy();
    expect(save).toHaveProperty("disabled", true);
    const actions = screen.getAllByLabelText("Action");
    fireEvent.change(actions[0]!, { target: { value: "open" } });
    fireEvent.change(screen.getAllByLabelText("Value")[0]!, { target: { value: "  " } });
    fireEvent.change(actions[1]!, { target: { value: "top" } });
    expect(save).toHaveProperty("disabled", true);
    fireEvent.change(screen.getAllByLabelText("Value")[0]!, { target: { value: "/inbox" } });
    expect(save).toHaveProperty("disabled", false);
    await act(async () => fireEvent.click(save));
    expect(native.callsOf("saveBoost")[0]!.args[0]).toMatchObject({
      shortcuts: [
        { keys: "Ctrl+Shift+K", action: "open", value: "/inbox" },
        { keys: "G", action: "top", value: "" },
      ],
    });
    expect(screen.getByText("2 shortcuts").getAttribute("title")).toBe("Ctrl+Shift+K, G");
  });

  it("a recording key press reaches no other handler; Escape keeps the old keys", async () => {
    stored = [{ id: "boost_1", origin: "a.test", label: "A", shortcuts: [{ keys: "X", action: "top", value: "" }], enabled: true }];
    await open();
    let seen = 0;
    const other = () => seen++;
    window.addEventListener("keydown", other);
    fireEvent.click(screen.getByText("A"));
    fireEvent.click(screen.getByRole("tab", { name: "Shortcuts (1)" }));
    fireEvent.click(screen.getByRole("button", { name: "X" }));
    press("q");
    expect(screen.getByRole("button", { name: "Q" })).toBeTruthy();
    expect(seen).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Q" }));
    press("Escape");
    expect(screen.getByRole("button", { name: "Q" })).toBeTruthy();
    press("z");
    expect(seen).toBe(1);
    window.removeEventListener("keydown", other);
  });

  it("switches and deletes a listed boost", async () => {
    stored = [{ id: "boost_1", origin: "a.test", label: "", css: "", js: "x()", shortcuts: [], enabled: true }];
    await open();
    expect(screen.getByText("JS")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("switch")));
    expect(native.callsOf("toggleBoost")[0]!.args).toEqual(["boost_1", false]);
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
    await act(async () => fireEvent.click(screen.getByLabelText("Delete")));
    expect(native.callsOf("deleteBoost")[0]!.args).toEqual(["boost_1"]);
    expect(screen.getByText("No boosts yet")).toBeTruthy();
  });

  it("says why a save, a switch or a delete was refused, and keeps the editor and the row as they were", async () => {
    stored = [{ id: "boost_1", origin: "a.test", label: "A", css: "", js: "", shortcuts: [], enabled: true }];
    native.answer("saveBoost", () => Promise.reject("The site must be a host name, *.host or *."));
    native.answer("toggleBoost", () => Promise.reject("The boost store is read-only."));
    native.answer("deleteBoost", () => Promise.reject("No boost with that id."));
    await open();
    const alert = () => screen.getByRole("alert").textContent;

    await act(async () => fireEvent.click(screen.getByRole("switch")));
    expect(alert()).toBe("Couldn't switch the boost: The boost store is read-only.");
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("true");
    await act(async () => fireEvent.click(screen.getByLabelText("Delete")));
    expect(alert()).toBe("Couldn't delete the boost: No boost with that id.");
    expect(document.querySelector("[data-boost='boost_1']")).not.toBeNull();

    fireEvent.click(screen.getByText("A"));
    fireEvent.change(screen.getByLabelText("Site"), { target: { value: "bad site" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Save/ })));
    expect(alert()).toBe("Couldn't save the boost: The site must be a host name, *.host or *.");
    expect((screen.getByLabelText("Site") as HTMLInputElement).value).toBe("bad site");
  });
});
