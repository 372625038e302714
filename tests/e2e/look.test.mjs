// Browser tests of how the shell page looks where only real layout and
// painting can tell: which layer lies on top, what a hover does to a colour, and
// which colour and size a control takes. They run through the stand-in (tests/e2e/standin.mjs).
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserForSuite, readPicture } from "./browser.mjs";
import { standInOpener } from "./opener.mjs";
import { cannedState } from "./standin.mjs";

let browser;
let standIn;
let page;

browserForSuite((b) => (browser = b));
const openOnStandIn = standInOpener(() => browser);

async function open(settings = {}, activeUrl) {
  const state = cannedState();
  Object.assign(state.settings, settings);
  if (activeUrl) state.workspaces[0].tabs[0].url = activeUrl;
  ({ standIn, page } = await openOnStandIn({ state }));
  await standIn.waitForCall((c) => c.method === "getInitial", { what: "getInitial" });
  // Colours and layers as they settle, without waiting out transitions.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
}

/** Waits until the dialog layer holding `selector` has faded in fully. */
async function dialogShown(selector) {
  await page.locator(selector).waitFor();
  await page.waitForFunction((s) => {
    const layer = document.querySelector(s)?.closest(".fixed");
    return layer && getComputedStyle(layer).opacity === "1";
  }, selector);
}

/** Whether the topmost element at the centre of the notice toast belongs to it. */
const toastOnTop = () =>
  page.evaluate(() => {
    const toast = document.querySelector("[role=status]");
    const r = toast.getBoundingClientRect();
    return toast.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  });

/** The mean brightness (0 … 255) of what the element shows on screen. */
async function brightness(locator) {
  const png = (await locator.screenshot()).toString("base64");
  return (await readPicture(page, `data:image/png;base64,${png}`, { brightness: true })).brightness;
}

describe("the shell page's layers and colours", () => {
  it("keeps the notice toast above the layout and below full-window dialogs", async () => {
    await open();
    await standIn.emit("tb:notice", "Extensions updated");
    await page.getByRole("status").filter({ hasText: "Extensions updated" }).waitFor();
    assert.equal(await toastOnTop(), true, "over the layout");

    await page.keyboard.press("Control+k");
    await dialogShown("[role=dialog][aria-label='Command palette']");
    assert.equal(await toastOnTop(), false, "under the command palette");
  });

  for (const theme of ["dark", "light"]) {
    it(`lightens a subtle button on hover in the ${theme} theme`, async () => {
      await open({ theme, firstLaunchSeen: false });
      await dialogShown("[role=dialog][aria-label='Welcome to Tarnix Browser']");
      const button = page.locator("[role=dialog][aria-label='Welcome to Tarnix Browser']").getByRole("button", { name: "Skip" });
      await page.mouse.move(0, 0);
      const resting = await brightness(button);
      await button.hover();
      const hovered = await brightness(button);
      assert.ok(hovered > resting, `hovered ${hovered.toFixed(2)} is not lighter than ${resting.toFixed(2)}`);
    });
  }

  it("gives buttons and inputs the colour and size their own classes name", async () => {
    await open({}, "tarnix://settings");
    await page.locator("[data-nav-entry][aria-current=page]").waitFor();
    const style = (locator) => locator.evaluate((e) => ({ color: getComputedStyle(e).color, fontSize: getComputedStyle(e).fontSize }));
    const cases = [
      // the current settings entry is accent-coloured, at 12.5 px
      [page.locator("[data-nav-entry][aria-current=page]"), { color: "rgb(0, 145, 105)", fontSize: "12.5px" }],
      // an icon button rests dimmed
      [page.getByRole("button", { name: "Reload (Ctrl+R)" }), { color: "rgb(188, 188, 188)", fontSize: "13px" }],
      // an input at 12.5 px
      [page.getByPlaceholder("Search settings"), { color: "rgb(212, 212, 212)", fontSize: "12.5px" }],
    ];
    for (const [locator, want] of cases) assert.deepEqual(await style(locator), want, String(locator));
  });
});
