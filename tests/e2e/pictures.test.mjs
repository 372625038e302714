// A workspace picture chosen from a file on the real core: the chooser's file
// kinds, and the picture cut to its centred square at 128 × 128.
import { afterEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserForSuite, readPicture } from "./browser.mjs";
import { HOST, haveCore } from "./core.mjs";
import { activeOf, coreHolds, openOnCore } from "./opener.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;

let browser;
let session;

browserForSuite((b) => (browser = b));
afterEach(async () => {
  await session?.close();
  session = undefined;
});

describe("the workspace picture on the real core", { skip }, () => {
  it("offers picture files only and stores the centred square of a wide picture", async () => {
    session = await openOnCore(browser, { settings: { firstLaunchSeen: true } });
    const { page } = session;
    await page.locator("[data-activity-bar], [data-top-chrome]").first().waitFor();
    // 300 × 200: green bands of 50 at both ends, and between them red, then blue.
    const png = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 300;
      c.height = 200;
      const g = c.getContext("2d");
      for (const [x, w, colour] of [[0, 50, "#00ff00"], [50, 100, "#ff0000"], [150, 100, "#0000ff"], [250, 50, "#00ff00"]]) {
        g.fillStyle = colour;
        g.fillRect(x, 0, w, 200);
      }
      return c.toDataURL("image/png").split(",")[1];
    });
    const state = await page.evaluate(() => window.api.getInitial().then((i) => i.state));
    await page.getByRole("button", { name: activeOf(state).name, exact: true }).click();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "Add your picture" }).click()]);
    assert.equal(await chooser.element().getAttribute("accept"), "image/png,image/jpeg,image/webp,image/gif,image/bmp");
    await chooser.setFiles({ name: "me.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });

    const held = await coreHolds(page, (s) => typeof activeOf(s).avatar === "string", "a workspace picture");
    const avatar = activeOf(held).avatar;
    assert.match(avatar, /^data:image\/webp;base64,/);
    const picture = await readPicture(page, avatar, { points: [[2, 64], [125, 64]] });
    assert.equal(picture.width, 128);
    assert.equal(picture.height, 128);
    const [left, right] = picture.colours;
    assert.ok(left[0] > 200 && left[1] < 60 && left[2] < 60, `left edge ${left}`);
    assert.ok(right[2] > 200 && right[0] < 60 && right[1] < 60, `right edge ${right}`);
  });
});
