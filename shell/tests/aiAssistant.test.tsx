import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AiAssistant } from "../src/views/ai/AiAssistant";
import type { ChatMessage } from "../src/views/ai/chatStream";
import { appState, fakeNative, loadStore, workspace } from "./fakeNative";

const CONFIGURED = { aiProvider: "openai", aiEndpoint: "https://ai.test/v1/chat/completions", aiApiKey: "sk-secret", aiModel: "" };
const encoder = new TextEncoder();

// An answer whose body arrives in the given byte chunks; `hold` keeps it open until released.
function streamed(chunks: Uint8Array[], hold?: Promise<void>) {
  return new Response(
    new ReadableStream<Uint8Array>({
      async start(controller) {
        for (const c of chunks) controller.enqueue(c);
        if (hold) await hold;
        controller.close();
      },
    }),
    { status: 200 },
  );
}
const sse = (...contents: string[]) => contents.map((c) => `data: ${JSON.stringify({ choices: [{ delta: { content: c } }] })}\n`).join("");

let native: ReturnType<typeof fakeNative>;
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  native = fakeNative({});
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const open = async (settings: Record<string, unknown> = CONFIGURED) => {
  loadStore(appState([workspace()], settings));
  const view = render(<AiAssistant />);
  await act(async () => {});
  return view;
};
const ask = async (text: string) => {
  fireEvent.change(screen.getByLabelText("Message"), { target: { value: text } });
  await act(async () => fireEvent.keyDown(screen.getByLabelText("Message"), { key: "Enter" }));
  await act(async () => {});
};
const bubbles = () => [...document.querySelectorAll("[data-role]")].map((e) => `${e.getAttribute("data-role")}: ${e.textContent}`);

describe("AI assistant", () => {
  it.each([
    { aiProvider: "none", aiEndpoint: "https://x", aiApiKey: "k" },
    { aiProvider: "openai", aiEndpoint: "", aiApiKey: "k" },
    { aiProvider: "openai", aiEndpoint: "https://x", aiApiKey: "" },
  ])("asks for a configuration when it has none: %o", async (settings) => {
    await open(settings);
    expect(screen.getByText(/Configure an OpenAI-compatible endpoint in/)).toBeTruthy();
    expect(screen.queryByLabelText("Message")).toBeNull();
  });

  it("streams an answer put together across chunks, split characters and [DONE] included", async () => {
    const text = sse("Grüß ", "dich") + "data: [DONE]\n" + "data: {broken\n" + ": comment\n" + sse("!");
    const bytes = encoder.encode(text);
    const split = text.indexOf("ü") + 1; // inside the two bytes of ü
    const chunks = [bytes.slice(0, split), bytes.slice(split, split + 7), bytes.slice(split + 7)];
    fetchMock.mockResolvedValueOnce(streamed([...chunks, encoder.encode(sse("lost without a line feed").trimEnd())]));
    await open();
    await ask("  hello  ");
    expect(bubbles()).toEqual(["user: hello", "assistant: Grüß dich!"]);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(CONFIGURED.aiEndpoint);
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer sk-secret" });
    expect(JSON.parse(init.body)).toEqual({ model: "gpt-4o-mini", messages: [{ role: "user", content: "hello" }], stream: true });
    expect(document.body.textContent).not.toContain("sk-secret");

    // The next question carries the whole conversation.
    fetchMock.mockResolvedValueOnce(streamed([encoder.encode(sse("again"))]));
    await ask("more");
    expect(JSON.parse(fetchMock.mock.calls[1]![1].body).messages).toEqual([
      { role: "user", content: "hello" },
      { role: "assistant", content: "Grüß dich!" },
      { role: "user", content: "more" },
    ]);
  });

  it.each([
    [new Response("bad key", { status: 401, statusText: "Unauthorized" }), "Error: bad key"],
    [new Response("", { status: 500, statusText: "Internal Server Error" }), "Error: Internal Server Error"],
    [new Response("x".repeat(300), { status: 502 }), `Error: ${"x".repeat(200)}`],
  ])("shows a failed answer as one error message", async (response, shown) => {
    fetchMock.mockResolvedValueOnce(response);
    await open();
    await ask("hi");
    expect(bubbles()).toEqual(["user: hi", `assistant: ${shown}`]);
  });

  it("shows a network failure, and a stop keeps what arrived without an error", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await open();
    await ask("one");
    expect(bubbles()).toEqual(["user: one", "assistant: Error: Failed to fetch"]);

    let release!: () => void;
    const hold = new Promise<void>((r) => (release = r));
    fetchMock.mockImplementationOnce(async (_url: string, init: RequestInit) => {
      init.signal!.addEventListener("abort", () => release());
      return streamed([encoder.encode(sse("partial"))], hold);
    });
    await ask("two");
    expect(bubbles().at(-1)).toBe("assistant: partial");
    await act(async () => fireEvent.click(screen.getByLabelText("Stop")));
    expect(screen.getByLabelText("Message")).toHaveProperty("disabled", false);
    expect(bubbles().at(-1)).toBe("assistant: partial");
  });

  it("summarizes the page, or says there is none without sending anything", async () => {
    native.answer("extractPageContent", () => ({ title: "New Tab", url: "tarnix://newtab", text: "" }));
    await open();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Summarize current page/ })));
    expect(bubbles()).toEqual(["assistant: Could not extract page content. Open a regular web page first."]);
    expect(fetchMock).not.toHaveBeenCalled();

    native.answer("extractPageContent", () => ({ title: "Doc", url: "https://d.test/", text: "y".repeat(13000) }));
    cleanup();
    await open();
    fetchMock.mockResolvedValueOnce(streamed([encoder.encode(sse("- short"))]));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Summarize current page/ })));
    await act(async () => {});
    expect(bubbles()).toEqual(["user: Summarize: Doc", "assistant: - short"]);
    const sent = JSON.parse(fetchMock.mock.calls[0]![1].body).messages;
    expect(sent).toHaveLength(1);
    expect(sent[0].content).toBe(
      `Summarize this page concisely (bullet points ok).\n\nTitle: Doc\nURL: https://d.test/\n\nContent:\n${"y".repeat(12000)}`,
    );
  });

  it("holds everything while the page text is fetched: no question, no second summary, nothing lost", async () => {
    let release!: (v: unknown) => void;
    native.answer("extractPageContent", () => new Promise((r) => (release = r)));
    await open();
    const summary = screen.getByRole("button", { name: /Summarize current page/ });
    await act(async () => fireEvent.click(summary));
    await act(async () => fireEvent.click(summary));
    expect(native.callsOf("extractPageContent")).toHaveLength(1);
    expect(screen.getByLabelText("Message")).toHaveProperty("disabled", true);
    // Enter on the (disabled) input must not sneak a question in either.
    await ask("hello");
    expect(fetchMock).not.toHaveBeenCalled();

    fetchMock.mockResolvedValueOnce(streamed([encoder.encode(sse("- short"))]));
    await act(async () => release({ title: "Doc", url: "https://d.test/", text: "body" }));
    await act(async () => {});
    expect(bubbles()).toEqual(["user: Summarize: Doc", "assistant: - short"]);
    expect(fetchMock).toHaveBeenCalledTimes(1);

    // A later question carries the short message, not the page text.
    fetchMock.mockResolvedValueOnce(streamed([encoder.encode(sse("ok"))]));
    await ask("and?");
    expect(JSON.parse(fetchMock.mock.calls[1]![1].body).messages.map((m: ChatMessage) => m.content)).toEqual([
      "Summarize: Doc",
      "- short",
      "and?",
    ]);
  });

  it("stops the running request when the view goes away", async () => {
    let signal: AbortSignal | undefined;
    fetchMock.mockImplementationOnce(async (_url: string, init: RequestInit) => {
      signal = init.signal!;
      return streamed([encoder.encode(sse("partial"))], new Promise(() => {}));
    });
    const view = await open();
    await ask("long one");
    expect(signal?.aborted).toBe(false);
    view.unmount();
    expect(signal?.aborted).toBe(true);
  });
});
