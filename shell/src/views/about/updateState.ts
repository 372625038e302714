// The native update state as the page sees it, and the texts it is shown with.
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/transport";
import type { UpdateState, UpdateStatusName } from "../../bridge/methodTypes";

export type { UpdateState, UpdateStatusName };

const pad = (n: number) => String(n).padStart(2, "0");

export function formatUpdateTime(ms: number, now: Date = new Date()): string {
  const at = new Date(ms);
  const time = `${pad(at.getHours())}:${pad(at.getMinutes())}`;
  if (at.toDateString() === now.toDateString()) return `today at ${time}`;
  return `${at.toLocaleDateString(undefined, { month: "short", day: "numeric" })} at ${time}`;
}

export function formatUpdateSpeed(b: number): string {
  if (b < 1024) return `${Math.round(b)} B/s`;
  if (b < 1048576) return `${(b / 1024).toFixed(1)} KB/s`;
  return `${(b / 1048576).toFixed(1)} MB/s`;
}

/** The update state: asked for once, then every "tb:update-state" replaces it. */
export function useUpdateState(): [UpdateState | null, (s: UpdateState) => void] {
  const [state, setState] = useState<UpdateState | null>(null);
  useEffect(() => {
    let live = true;
    // An event is newer than the answer to a question asked before it came.
    let heard = false;
    const stop = window.api.onUpdateState((s) => {
      heard = true;
      if (live) setState(s as UpdateState);
    });
    window.api.getUpdateState().then(
      (s) => live && !heard && s && setState(s as UpdateState),
      (e: unknown) => console.error("[updates] getUpdateState failed:", errorText(e)),
    );
    return () => {
      live = false;
      stop();
    };
  }, []);
  return [state, setState];
}
