// The AI assistant on the real core, streaming from a chat-completions server
// of the test's own over TLS on loopback (the browser trusts its certificate
// through a launch switch; the shell page's own policy admits only https).
import { afterEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserForSuite } from "./browser.mjs";
import { startChatServer } from "./chatServer.mjs";
import { HOST, haveCore } from "./core.mjs";
import { openOnCore } from "./opener.mjs";

const skip = haveCore ? false : `${HOST} is not built (make build)`;
const KEY = "sk-test-1234";

let browser;
let session;
let chat;

browserForSuite((b) => (browser = b), { args: ["--ignore-certificate-errors"] });
afterEach(async () => {
  await session?.close();
  await chat?.close();
  session = chat = undefined;
});

const delta = (content) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;
const bubbles = () => session.page.locator("[data-role]").evaluateAll((els) => els.map((e) => `${e.dataset.role}: ${e.textContent}`));

async function openAssistant(answers) {
  chat = await startChatServer(answers);
  session = await openOnCore(browser, {
    settings: { firstLaunchSeen: true, aiProvider: "openai", aiEndpoint: chat.url, aiApiKey: KEY, aiModel: "test-model" },
  });
  const { page } = session;
  await page.locator("[data-activity-bar], [data-top-chrome]").first().waitFor();
  await page.evaluate(() => window.api.navGo("tarnix://settings/ai"));
  await page.locator("[data-ai-assistant]").waitFor();
  return page;
}

async function ask(page, text) {
  await page.getByRole("textbox", { name: "Message" }).fill(text);
  await page.getByRole("textbox", { name: "Message" }).press("Enter");
}

describe("the AI assistant on the real core", { skip }, () => {
  it("streams a reply split inside lines and characters, past [DONE] and a broken line", async () => {
    const text = Buffer.from(delta("Grüße ") + "data: [DONE]\n" + "data: {not json\n" + delta("aus dem Netz"));
    const cut = text.indexOf(Buffer.from("ü")) + 1; // between the two bytes of ü
    const page = await openAssistant([{ chunks: [text.subarray(0, cut), text.subarray(cut, cut + 9), text.subarray(cut + 9)] }]);
    await ask(page, "Hallo");
    await page.getByText("Grüße aus dem Netz").waitFor();
    assert.deepEqual(await bubbles(), ["user: Hallo", "assistant: Grüße aus dem Netz"]);
    // The input was disabled while the answer ran; the focus is back in it for the next question.
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Message");

    const [request] = chat.requests;
    assert.equal(request.headers.authorization, `Bearer ${KEY}`);
    assert.deepEqual(request.body, { model: "test-model", messages: [{ role: "user", content: "Hallo" }], stream: true });
    // The key goes only into the header: never onto the page.
    assert.ok(!(await page.locator("body").innerText()).includes(KEY));
    assert.deepEqual(session.errors, []);
  });

  it("shows an error status with the start of its body, and the status text for an empty one", async () => {
    const page = await openAssistant([
      { status: 401, body: "invalid api key" },
      { status: 500, body: "" },
    ]);
    await ask(page, "one");
    await page.getByText("Error: invalid api key").waitFor();
    await ask(page, "two");
    await page.getByText("Error: Internal Server Error").waitFor();
    // Every request carries the conversation so far, errors included.
    assert.deepEqual(chat.requests[1].body.messages.map((m) => m.content), ["one", "Error: invalid api key", "two"]);
  });
});
