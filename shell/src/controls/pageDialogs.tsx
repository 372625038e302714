// Alert and confirm drawn in the page. The engine's own script dialogs block
// the page and would lie under the content view; these leave a hole in it.
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { createSmallStore, useSmallStore } from "../store/smallStore";
import { Button } from "./controls";

interface PageDialog {
  kind: "alert" | "confirm";
  message: string;
  answer: (ok: boolean) => void;
}

const dialogs = createSmallStore<{ queue: PageDialog[] }>({ queue: [] });

function ask(kind: PageDialog["kind"], message: string): Promise<boolean> {
  return new Promise((resolve) => {
    const answer = (ok: boolean) => {
      dialogs.setState((s) => ({ queue: s.queue.filter((d) => d !== entry) }));
      resolve(ok);
    };
    const entry: PageDialog = { kind, message, answer };
    dialogs.setState((s) => ({ queue: [...s.queue, entry] }));
  });
}

/** Shows a message with an OK button; resolves once it is dismissed. */
export function showAlert(message: string): Promise<void> {
  return ask("alert", message).then(() => undefined);
}

/** Asks a yes-or-no question; resolves true for OK. */
export function askConfirm(message: string): Promise<boolean> {
  return ask("confirm", message);
}

/** Draws the first waiting dialog; mounted once by the shell root. */
export function PageDialogs() {
  const shown = useSmallStore(dialogs, (s) => s.queue[0] ?? null);
  const ok = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!shown) return;
    ok.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" && e.key !== "Enter") return;
      e.preventDefault();
      e.stopPropagation();
      shown.answer(e.key === "Enter");
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [shown]);
  if (!shown) return null;
  return createPortal(
    <div
      role="alertdialog"
      aria-modal="true"
      aria-label={shown.message}
      data-page-dialog
      className="no-drag fixed top-24 left-1/2 z-[9500] w-[380px] -translate-x-1/2 rounded-2xl bg-bg-panel p-5 text-fg shadow-panel"
    >
        <p className="text-[13px] whitespace-pre-wrap">{shown.message}</p>
        <div className="mt-4 flex justify-end gap-2">
          {shown.kind === "confirm" ? <Button onClick={() => shown.answer(false)}>Cancel</Button> : null}
          <Button ref={ok} variant="primary" onClick={() => shown.answer(true)}>
            OK
          </Button>
      </div>
    </div>,
    document.body,
  );
}
