// One chat-completions request, streamed as server-sent events.

export interface ChatMessage {
  role: "user" | "assistant";
  content: string;
}

export interface ChatRequest {
  endpoint: string;
  apiKey: string;
  model: string;
  messages: ChatMessage[];
  signal: AbortSignal;
}

const ERROR_BODY_CHARS = 200;

/** The text a `data:` line adds, or "" for lines that add nothing. */
export function deltaOfLine(line: string): string {
  const trimmed = line.trim();
  if (!trimmed.startsWith("data:")) return "";
  const payload = trimmed.slice(5).trim();
  if (payload === "[DONE]") return "";
  try {
    const content = (JSON.parse(payload) as { choices?: { delta?: { content?: unknown } }[] })?.choices?.[0]?.delta
      ?.content;
    return typeof content === "string" ? content : "";
  } catch {
    return "";
  }
}

/**
 * Posts the conversation; `onOpen` runs once a successful answer starts, then
 * `onDelta` with each piece of it as it arrives. Rejects with the reason on a
 * failed answer; reading ends when the server closes the stream.
 */
export async function streamChat(
  request: ChatRequest,
  onOpen: () => void,
  onDelta: (text: string) => void,
): Promise<void> {
  const response = await fetch(request.endpoint, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${request.apiKey}` },
    body: JSON.stringify({
      model: request.model,
      messages: request.messages.map(({ role, content }) => ({ role, content })),
      stream: true,
    }),
    signal: request.signal,
  });
  if (!response.ok) {
    const body = await response.text();
    throw new Error(body ? body.slice(0, ERROR_BODY_CHARS) : response.statusText);
  }
  onOpen();
  if (!response.body) throw new Error("No response stream");

  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    // A character split between chunks waits in the decoder for its other bytes.
    buffer += decoder.decode(value, { stream: true });
    const lines = buffer.split("\n");
    buffer = lines.pop() ?? "";
    for (const line of lines) {
      const delta = deltaOfLine(line);
      if (delta) onDelta(delta);
    }
  }
}
