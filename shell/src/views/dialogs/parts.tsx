// Small pieces the dialogs share.
import { Check } from "lucide-react";
import { cn } from "../../controls/cn";

/** A native refusal shown under a dialog's fields; nothing without a text. */
export function ErrorAlert({ text, className }: { text: string; className?: string }) {
  if (!text) return null;
  return (
    <div role="alert" className={cn("rounded-md bg-danger/15 px-3 py-2 text-[12px] text-danger", className)}>
      {text}
    </div>
  );
}

/** The box of a check-box button: filled with a check mark when on. */
export function CheckMark({ on, round = false, className }: { on: boolean; round?: boolean; className?: string }) {
  return (
    <span
      className={cn(
        "flex h-4 w-4 shrink-0 items-center justify-center border",
        round ? "rounded-full" : "rounded",
        on ? "border-accent bg-accent text-accent-fg" : "border-border/30",
        className,
      )}
    >
      {on ? <Check size={10} /> : null}
    </span>
  );
}
