import { useEffect, useState } from "react";
import { cn } from "../../controls/cn";
import { isReservedCombo, keyComboText } from "./keyCombo";

interface KeyRecorderProps {
  value: string;
  /** Key texts of the boost's other shortcuts. */
  inUse: string[];
  onChange: (keys: string) => void;
}

export function KeyRecorder({ value, inUse, onChange }: KeyRecorderProps) {
  const [recording, setRecording] = useState(value === "");
  const [message, setMessage] = useState("");

  useEffect(() => {
    if (!recording) return;
    // Capture on the window: the recorder sees a key before any other handler,
    // the shell's own shortcuts included, and nothing else sees it.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Escape") {
        setRecording(false);
        setMessage("");
        return;
      }
      const keys = keyComboText(e);
      if (!keys) return;
      if (isReservedCombo(keys)) return setMessage(`${keys} is already used by the browser`);
      if (inUse.includes(keys)) return setMessage(`${keys} is already used in this boost`);
      setMessage("");
      setRecording(false);
      onChange(keys);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [recording, inUse, onChange]);

  return (
    <div className="flex min-w-0 flex-col gap-1">
      <button
        type="button"
        onClick={() => setRecording(true)}
        onBlur={() => {
          setRecording(false);
          setMessage("");
        }}
        className={cn(
          "no-drag h-8 min-w-[120px] rounded-md border border-border/10 bg-bg-sunken/70 px-3 text-left font-mono text-[12px]",
          "outline-none focus-visible:ring-2 focus-visible:ring-accent",
          recording ? "text-accent" : value ? "text-fg" : "text-fg-mute",
        )}
      >
        {recording ? "Press the keys…" : value || "Set keys"}
      </button>
      {message ? (
        <div role="alert" className="text-[11px] text-danger">
          {message}
        </div>
      ) : null}
    </div>
  );
}
