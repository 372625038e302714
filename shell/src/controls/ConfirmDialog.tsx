import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { setGlassOverlay } from "../layout/glass";
import { Button } from "./controls";

export interface ConfirmDialogProps {
  title: string;
  message?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** Whether the focus sits in another modal dialog, which then answers its own keys. */
function focusInOtherDialog(own: HTMLElement | null): boolean {
  const focused = document.activeElement;
  const dialog = focused instanceof Element ? focused.closest("[aria-modal='true']") : null;
  return dialog !== null && dialog !== own;
}

/** A modal question; the glass hides the web page while it is open. */
export function ConfirmDialog({
  title,
  message,
  confirmLabel = "Delete",
  cancelLabel = "Cancel",
  danger = true,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const handlers = useRef({ onConfirm, onCancel });
  handlers.current = { onConfirm, onCancel };

  useEffect(() => {
    void setGlassOverlay(true);
    cancelRef.current?.focus();
    // Capture phase: the dialog answers Enter and Escape before anything else does.
    const onKey = (e: KeyboardEvent) => {
      if (focusInOtherDialog(dialogRef.current)) return;
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        handlers.current.onCancel();
      } else if (e.key === "Enter") {
        e.preventDefault();
        e.stopPropagation();
        handlers.current.onConfirm();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      setGlassOverlay(false).catch(() => undefined);
    };
  }, []);

  return createPortal(
    <div
      className="no-drag fixed inset-0 z-[80] flex items-center justify-center bg-black/40 backdrop-blur-[2px]"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="w-full max-w-sm rounded-2xl bg-bg-panel p-5 text-fg shadow-panel"
      >
        <h2 className="text-[14px] font-semibold">{title}</h2>
        {message ? <p className="mt-2 text-[12.5px] text-fg-dim">{message}</p> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button ref={cancelRef} onClick={onCancel}>
            {cancelLabel}
          </Button>
          <Button variant={danger ? "danger" : "primary"} onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
