import { useEffect, useRef, useState } from "react";
import { ChevronDown, ChevronUp, Search, X } from "lucide-react";
import { api, quietly } from "../shellApi";
import { PAGE_EVENTS, dispatchPageEvent } from "../pageEvents";
import { afterFrames, updateContentClip } from "../layout/contentArea";
import { IconButton } from "../controls/controls";

export interface FindResult {
  activeMatchOrdinal: number;
  matches: number;
  finalUpdate: boolean;
}

const NO_RESULT: FindResult = { activeMatchOrdinal: 0, matches: 0, finalUpdate: true };

export function findCounter(query: string, r: FindResult): string {
  if (!query) return "";
  return r.matches > 0 ? `${r.activeMatchOrdinal}/${r.matches}` : "0/0";
}

/**
 * Whether the late focus attempt after opening still has work to do: the field has not got a
 * focused document yet, and no other control of the shell took the focus meanwhile (the user
 * clicked or tabbed away, and keeps what they moved to).
 */
export function needsLateFocus(active: Element | null, field: Element | null, body: Element | null, shellFocused: boolean): boolean {
  if (!field) return false;
  if (active === field) return !shellFocused;
  return active === null || active === body;
}

export function FindBar() {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [result, setResult] = useState<FindResult>(NO_RESULT);
  const running = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const state = useRef({ open, query });
  state.current = { open, query };

  const endNative = () => {
    if (!running.current) return;
    running.current = false;
    quietly(api().findInPageStop(), "findInPageStop");
  };

  useEffect(() => {
    const focusField = () => {
      quietly(api().focusShell(), "focusShell");
      field.current?.focus();
      field.current?.select();
    };
    const focusFieldLate = () => {
      if (needsLateFocus(document.activeElement, field.current, document.body, document.hasFocus())) focusField();
    };
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onOpen = () => {
      setOpen(true);
      afterFrames(0, focusField);
      if (timer) clearTimeout(timer);
      timer = setTimeout(focusFieldLate, 120);
    };
    const onClose = () => {
      setOpen(false);
      setQuery("");
      setResult(NO_RESULT);
      endNative();
    };
    const onStep = (e: Event) => {
      const forward = (e as CustomEvent<{ forward?: unknown } | undefined>).detail?.forward !== false;
      const { open: isOpen, query: q } = state.current;
      if (isOpen && q) quietly(forward ? api().findInPageNext() : api().findInPagePrev(), "find step");
      else dispatchPageEvent(PAGE_EVENTS.openFind);
    };
    window.addEventListener(PAGE_EVENTS.openFind, onOpen);
    window.addEventListener(PAGE_EVENTS.closeFind, onClose);
    window.addEventListener(PAGE_EVENTS.findStep, onStep);
    const stop = api().onFindUpdate((r) => setResult({ ...NO_RESULT, ...r }));
    return () => {
      if (timer) clearTimeout(timer);
      window.removeEventListener(PAGE_EVENTS.openFind, onOpen);
      window.removeEventListener(PAGE_EVENTS.closeFind, onClose);
      window.removeEventListener(PAGE_EVENTS.findStep, onStep);
      stop();
    };
  }, []);

  // Focus after the bar is drawn: the open event arrives before the render.
  useEffect(() => {
    if (open) field.current?.focus();
    updateContentClip();
    afterFrames(1, updateContentClip);
  }, [open]);

  // Only a change of the text while open starts or ends a search.
  useEffect(() => {
    if (!state.current.open) return;
    if (query) {
      running.current = true;
      quietly(api().findInPage(query, true), "findInPage");
    } else {
      setResult(NO_RESULT);
      endNative();
    }
  }, [query]);

  const closeBar = () => {
    setOpen(false);
    setQuery("");
    quietly(api().findInPageStop(), "findInPageStop");
  };

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeBar();
      // Only the find field steps: Enter elsewhere keeps its own meaning (address, forms, buttons).
      else if (e.key === "Enter" && e.target === field.current) {
        e.preventDefault();
        quietly(e.shiftKey ? api().findInPagePrev() : api().findInPageNext(), "find step");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  if (!open) return null;
  const counter = findCounter(query, result);
  return (
    <div
      data-native-hole
      role="search"
      aria-label="Find in page"
      className="glass absolute top-2 right-3 z-10 flex h-9 items-center gap-1.5 rounded-full pr-1.5 pl-3 shadow-panel"
    >
      <Search size={14} className="shrink-0 text-fg-mute" aria-hidden="true" />
      <input
        ref={field}
        aria-label="Find in page"
        placeholder="Find in page"
        spellCheck={false}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        className="w-[180px] bg-transparent text-[12.5px] text-fg outline-none placeholder:text-fg-mute"
      />
      <span className="min-w-9 text-right text-[11.5px] text-fg-mute tabular-nums" aria-live="polite">
        {counter}
      </span>
      <IconButton tooltip="Previous (Shift+Enter)" size="sm" disabled={!query} onClick={() => quietly(api().findInPagePrev(), "findInPagePrev")}>
        <ChevronUp size={14} />
      </IconButton>
      <IconButton tooltip="Next (Enter)" size="sm" disabled={!query} onClick={() => quietly(api().findInPageNext(), "findInPageNext")}>
        <ChevronDown size={14} />
      </IconButton>
      <IconButton tooltip="Close" size="sm" onClick={closeBar}>
        <X size={14} />
      </IconButton>
    </div>
  );
}
