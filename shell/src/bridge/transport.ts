// The page's one road to the native side.
//
// Desktop build: the shell webview has a script message handler named
// "tarnix" registered with a reply. The page posts one JSON text
//   {"command": "bridge" | "window", "payload": ...}
// and the reply promise resolves with a JSON text envelope
//   {"ok": true, "value": ...}  or  {"ok": false, "error": "display text"}.
// Commands: "bridge" with {method, args} (the reply's value is the handler's
// JSON result, its error the display text), and "window" with {op} where op is
// "minimize", "toggleMaximize", "close", "startDrag", "isFullscreen" (value:
// a boolean) or "setFullscreen" with {op, value}.
// Native events arrive through `window.__tbEmit(name, payloadJsonText)`, which
// the native side calls with two text arguments.
//
// Anything else (unit tests, the browser-test stand-in) can install its own
// transport with `installTransport`, or stand in for the message handler.

export interface Transport {
  /** Resolves with the reply's value; rejects with a plain text. */
  invoke(command: string, payload: unknown): Promise<unknown>;
  /** Resolves with the function that removes the listener. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __tbEmit?: (event: string, payloadText: string) => void;
  }
}

export const MESSAGE_HANDLER = "tarnix";

/** The text of a rejection or thrown value: an error's message, else the value as text. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

const listeners = new Map<string, Set<(payload: unknown) => void>>();

/** Hands one native event to the page's listeners. */
export function deliverEvent(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (e) {
      console.error(`listener of ${event} failed:`, e);
    }
  }
}

function emitFromNative(event: string, payloadText: string): void {
  let payload: unknown;
  try {
    payload = JSON.parse(payloadText);
  } catch (e) {
    console.error(`native event ${event} carried unreadable JSON:`, errorText(e));
    return;
  }
  deliverEvent(event, payload);
}

const UNREADABLE_REPLY = "The native side sent an unreadable reply.";

function readReply(reply: unknown): unknown {
  let envelope: unknown = reply;
  if (typeof reply === "string") {
    try {
      envelope = JSON.parse(reply);
    } catch {
      // Callers get a plain text, never the parser's error object.
      throw UNREADABLE_REPLY;
    }
  }
  if (typeof envelope !== "object" || envelope === null || !("ok" in envelope)) throw UNREADABLE_REPLY;
  const e = envelope as { ok: unknown; value?: unknown; error?: unknown };
  if (e.ok === true) return e.value ?? null;
  throw typeof e.error === "string" ? e.error : String(e.error);
}

export const webkitTransport: Transport = {
  async invoke(command, payload) {
    const handler = window.webkit?.messageHandlers?.[MESSAGE_HANDLER];
    if (!handler) throw "The native side is not reachable.";
    let reply: unknown;
    try {
      reply = await handler.postMessage(JSON.stringify({ command, payload }));
    } catch (e) {
      throw errorText(e);
    }
    return readReply(reply);
  },
  listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    // A wrapper per registration, so the same callback can be registered twice.
    const entry = (payload: unknown) => handler(payload);
    set.add(entry);
    return Promise.resolve(() => {
      set.delete(entry);
    });
  },
};

let current: Transport = webkitTransport;

export function transport(): Transport {
  return current;
}

export function installTransport(t: Transport): void {
  current = t;
}

/** Puts the entry for native events on the global object. */
export function installNativeEventEntry(): void {
  window.__tbEmit = emitFromNative;
}
