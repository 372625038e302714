import { Brain, FileText, Send, Square } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { cn } from "../../controls/cn";
import { Button, IconButton, Input, SectionHeader } from "../../controls/controls";
import { setting, useShell } from "../../store/shellStore";
import { streamChat, type ChatMessage } from "./chatStream";

const DEFAULT_MODEL = "gpt-4o-mini";
const SUMMARY_TEXT_CHARS = 12000;
const NO_PAGE = "Could not extract page content. Open a regular web page first.";

interface PageContent {
  title?: string;
  url?: string;
  text?: string;
}

function useAiSettings() {
  const provider = useShell((s) => setting(s, "aiProvider")) ?? "none";
  const endpoint = useShell((s) => setting(s, "aiEndpoint")) ?? "";
  const apiKey = useShell((s) => setting(s, "aiApiKey")) ?? "";
  const model = useShell((s) => setting(s, "aiModel")) || DEFAULT_MODEL;
  return { configured: provider !== "none" && endpoint !== "" && apiKey !== "", endpoint, apiKey, model };
}

export function AiAssistant() {
  const ai = useAiSettings();
  const [conversation, setConversation] = useState<ChatMessage[]>([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [streaming, setStreaming] = useState(false);
  const abort = useRef<AbortController | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // The latest conversation and busy flag, for work that resumes after an await
  // and for clicks that come before the next render.
  const latest = useRef<ChatMessage[]>([]);
  const running = useRef(false);
  const mounted = useRef(true);

  const change = (next: (c: ChatMessage[]) => ChatMessage[]) => {
    latest.current = next(latest.current);
    setConversation(latest.current);
  };
  const append = (m: ChatMessage) => change((c) => [...c, m]);
  const setRunning = (on: boolean) => {
    running.current = on;
    setBusy(on);
    if (!on) setStreaming(false);
  };

  // Leaving the view stops the running request.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      abort.current?.abort();
      abort.current = null;
      running.current = false;
    };
  }, []);

  // The input is disabled while busy and so loses the focus; give it back.
  const wasBusy = useRef(false);
  useEffect(() => {
    if (wasBusy.current && !busy) inputRef.current?.focus();
    wasBusy.current = busy;
  }, [busy]);

  // The whole conversation goes with every request; the answer streams into a
  // new assistant message.
  const request = async (messages: ChatMessage[]) => {
    const controller = new AbortController();
    abort.current?.abort();
    abort.current = controller;
    setRunning(true);
    setStreaming(true);
    try {
      await streamChat(
        { endpoint: ai.endpoint, apiKey: ai.apiKey, model: ai.model, messages, signal: controller.signal },
        () => append({ role: "assistant", content: "" }),
        (delta) =>
          change((c) => {
            const last = c[c.length - 1];
            if (!last || last.role !== "assistant") return c;
            return [...c.slice(0, -1), { ...last, content: last.content + delta }];
          }),
      );
    } catch (e) {
      // A stop keeps what had arrived and adds nothing.
      if (!controller.signal.aborted)
        append({ role: "assistant", content: `Error: ${e instanceof Error ? e.message : String(e)}` });
    } finally {
      if (abort.current === controller) {
        abort.current = null;
        setRunning(false);
      }
    }
  };

  const ask = () => {
    const text = input.trim();
    if (!text || !ai.configured || running.current) return;
    append({ role: "user", content: text });
    setInput("");
    void request(latest.current);
  };

  // Busy from the click on, so neither a question nor a second summary can
  // slip in while the page text is fetched.
  const summarize = async () => {
    if (!ai.configured || running.current) return;
    setRunning(true);
    let page: PageContent | null = null;
    try {
      page = (await window.api.extractPageContent()) as PageContent | null;
    } catch {
      page = null;
    }
    if (!mounted.current) return;
    if (!page?.text) {
      append({ role: "assistant", content: NO_PAGE });
      setRunning(false);
      return;
    }
    const title = page.title ?? "";
    const prompt =
      "Summarize this page concisely (bullet points ok).\n\n" +
      `Title: ${title}\nURL: ${page.url ?? ""}\n\nContent:\n${page.text.slice(0, SUMMARY_TEXT_CHARS)}`;
    // The conversation keeps the short message; only this request carries the page.
    const earlier = latest.current;
    append({ role: "user", content: `Summarize: ${title}` });
    void request([...earlier, { role: "user", content: prompt }]);
  };

  const stop = () => {
    abort.current?.abort();
    abort.current = null;
    setRunning(false);
  };

  if (!ai.configured) {
    return (
      <div className="flex flex-col gap-3" data-ai-assistant>
        <SectionHeader title="Assistant" />
        <div className="flex items-start gap-3 rounded-lg border border-border/10 p-4 text-[12.5px] text-fg-dim">
          <Brain size={18} className="shrink-0 text-fg-mute" />
          <p>
            Configure an OpenAI-compatible endpoint in <strong className="text-fg">Settings → AI</strong>. Supports
            OpenAI, Groq, OpenRouter, LM Studio, Ollama (via proxy), and others.
          </p>
        </div>
      </div>
    );
  }

  const last = conversation[conversation.length - 1];
  return (
    <div className="flex flex-col gap-3" data-ai-assistant>
      <SectionHeader title="Assistant" />
      {conversation.length === 0 ? (
        <div className="flex flex-col gap-2">
          <Button className="w-full" disabled={busy} onClick={() => void summarize()}>
            <FileText size={14} /> Summarize current page
          </Button>
          <p className="text-center text-[11.5px] text-fg-mute">
            Ask anything, or use "Summarize current page" above.
          </p>
        </div>
      ) : (
        <div className="flex flex-col gap-2" aria-live="polite">
          {conversation.map((m, i) => (
            <div
              key={i}
              data-role={m.role}
              className={cn(
                "max-w-[85%] rounded-lg px-3 py-2 text-[12.5px] whitespace-pre-wrap",
                m.role === "user" ? "self-end bg-accent/20" : "self-start bg-bg-raised",
              )}
            >
              {m.content || (streaming && m === last && m.role === "assistant" ? "…" : "")}
            </div>
          ))}
        </div>
      )}
      <div className="flex items-center gap-2">
        <Input
          ref={inputRef}
          aria-label="Message"
          placeholder="Ask AI…"
          value={input}
          disabled={busy}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              ask();
            }
          }}
        />
        {streaming ? (
          <IconButton tooltip="Stop" onClick={stop}>
            <Square size={14} />
          </IconButton>
        ) : (
          <IconButton tooltip="Send" disabled={busy || !input.trim()} onClick={ask}>
            <Send size={14} />
          </IconButton>
        )}
      </div>
    </div>
  );
}
