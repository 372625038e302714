// The screenshot editor in headless Chromium on the stand-in: real canvases,
// real pointer input, the saved picture decoded again.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserForSuite, readPicture } from "./browser.mjs";
import { standInOpener } from "./opener.mjs";

let browser;
let standIn;
let page;

browserForSuite((b) => (browser = b));
const openOnStandIn = standInOpener(() => browser);

// A 2000 × 1200 picture, larger than the window: white, with a blue square at
// (100, 100) and a checkerboard of 2-pixel squares at (1000, 100) … (1200, 300).
async function openEditor(answers) {
  const opened = await openOnStandIn({ load: false, answers });
  ({ standIn, page } = opened);
  await page.setViewportSize({ width: 1000, height: 700 });
  await opened.go();
  await standIn.waitForCall((c) => c.method === "getInitial");
  await page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 2000;
    c.height = 1200;
    const g = c.getContext("2d");
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = "#0000ff";
    g.fillRect(100, 100, 200, 200);
    g.fillStyle = "#000000";
    for (let y = 100; y < 300; y += 2) for (let x = 1000 + (y % 4 === 0 ? 0 : 2); x < 1200; x += 4) g.fillRect(x, y, 2, 2);
    window.dispatchEvent(new CustomEvent("tb:screenshot", { detail: { dataUrl: c.toDataURL("image/png") } }));
  });
  const canvas = page.locator("[data-screenshot-canvas]");
  await canvas.waitFor();
  await page.waitForFunction(() => document.querySelector("[data-screenshot-canvas]").getBoundingClientRect().width > 0);
  return canvas;
}

// Drags on the canvas between two points given in picture pixels.
async function drag(canvas, from, to) {
  const box = await canvas.boundingBox();
  const k = box.width / 2000;
  await page.mouse.move(box.x + from[0] * k, box.y + from[1] * k);
  await page.mouse.down();
  await page.mouse.move(box.x + ((from[0] + to[0]) / 2) * k, box.y + ((from[1] + to[1]) / 2) * k, { steps: 4 });
  await page.mouse.move(box.x + to[0] * k, box.y + to[1] * k, { steps: 4 });
  await page.mouse.up();
}

// The size of a PNG data URL and the colour at some of its pixels.
const inspect = (dataUrl, points) => readPicture(page, dataUrl, { points });

describe("screenshot editor", () => {
  it("fits a large picture, draws in full resolution, crops, undoes and saves a PNG of the crop", async () => {
    const canvas = await openEditor();
    const box = await canvas.boundingBox();
    assert.ok(box.width < 2000 && box.width <= 1000 - 48, `shown ${box.width} wide`);
    assert.equal(Math.round(box.height), Math.floor(1200 * (box.width / 2000)));

    // A rectangle, then one more that Ctrl+Z takes back.
    await page.getByRole("button", { name: "Rectangle" }).click();
    await drag(canvas, [600, 400], [900, 700]);
    await drag(canvas, [1200, 400], [1500, 700]);
    await page.keyboard.press("Control+z");
    // A drag of a few pixels with the crop tool makes no crop.
    await page.getByRole("button", { name: "Crop" }).click();
    await drag(canvas, [50, 50], [56, 56]);
    assert.equal(await page.getByRole("button", { name: "Clear crop" }).count(), 0);
    await drag(canvas, [500, 300], [1000, 800]);
    await page.getByRole("button", { name: "Clear crop" }).waitFor();

    await page.getByRole("button", { name: "Save" }).click();
    const saved = await standIn.waitForCall((c) => c.method === "saveScreenshot", { what: "saveScreenshot" });
    const dataUrl = saved.args[0];
    assert.match(dataUrl, /^data:image\/png;base64,/);
    // Picture pixels of the crop (500, 300) … (1000, 800), less what rounding the pointer costs.
    const shot = await inspect(dataUrl, [[100, 100], [100, 250], [50, 50], [450, 450]]);
    assert.ok(Math.abs(shot.width - 500) <= 4 && Math.abs(shot.height - 500) <= 4, `${shot.width} × ${shot.height}`);
    const [edgeTop, edgeLeft, inside, undone] = shot.colours;
    const red = (c) => c[0] > 200 && c[1] < 90 && c[2] < 90;
    assert.ok(red(edgeTop) && red(edgeLeft), `the rectangle's edges: ${edgeTop} ${edgeLeft}`);
    assert.deepEqual(inside, [255, 255, 255]); // not darkened: the crop's shade is not in the picture
    assert.deepEqual(undone, [255, 255, 255]);
    // Saved: the editor closes.
    await page.locator("[data-screenshot-editor]").waitFor({ state: "detached" });
  });

  it("pixelates a region, keeps an empty text out, and Escape closes the text entry before the editor", async () => {
    const canvas = await openEditor();
    await page.getByRole("button", { name: "Blur" }).click();
    await drag(canvas, [1000, 100], [1200, 300]);
    await page.getByRole("button", { name: "Text" }).click();
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + 30, box.y + 300);
    await page.getByPlaceholder("Type here…").waitFor();
    await page.keyboard.press("Escape");
    assert.equal(await page.getByPlaceholder("Type here…").count(), 0);
    assert.equal(await page.locator("[data-screenshot-editor]").count(), 1);
    assert.ok(await page.getByRole("button", { name: "Undo (Ctrl+Z)" }).isEnabled()); // the blur only

    // Along a row through the checkerboard, the colour flips every 2 pixels; pixelated,
    // only at the edges of blocks of about 12.
    const flips = await page.evaluate(() => {
      const c = document.querySelector("[data-screenshot-canvas]");
      const px = c.getContext("2d").getImageData(1010, 200, 180, 1).data;
      let n = 0;
      for (let i = 4; i < px.length; i += 4) if (px[i] !== px[i - 4]) n++;
      return n;
    });
    assert.ok(flips > 0 && flips <= 16, `${flips} colour changes along the row`);

    await page.keyboard.press("Escape");
    await page.locator("[data-screenshot-editor]").waitFor({ state: "detached" });
  });

  // [what, stand-in answers, the clipboard refuses, button, status line]; the editor stays open.
  const outcomes = [
    ["a cancelled save dialog", { saveScreenshot: () => ({ saved: false }) }, false, "Save", "Save cancelled"],
    ["a failed save", { saveScreenshot: () => { throw "disk full"; } }, false, "Save", "Could not save screenshot"],
    ["a copy the clipboard takes", {}, false, "Copy", "Copied to clipboard"],
    ["a copy the clipboard refuses", {}, true, "Copy", "Could not copy screenshot"],
  ];
  for (const [what, answers, refuse, button, status] of outcomes) {
    it(`says so after ${what}`, async () => {
      await openEditor(answers);
      if (refuse) await page.evaluate(() => (navigator.clipboard.write = () => Promise.reject(new DOMException("denied", "NotAllowedError"))));
      await page.getByRole("button", { name: button, exact: true }).click();
      await page.getByText(status, { exact: true }).waitFor();
      assert.equal(await page.locator("[data-screenshot-editor]").count(), 1);
    });
  }
});
