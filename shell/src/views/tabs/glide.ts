// Rail items glide from where they stood to where they now stand.
import { useLayoutEffect, useRef, type RefObject } from "react";

const EASE = "cubic-bezier(0.2, 0, 0, 1)";

function reducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function centreOf(el: HTMLElement): { x: number; y: number } {
  const target = el.querySelector<HTMLElement>("[data-glide-icon]") ?? el;
  const r = target.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

function runningShift(el: HTMLElement): { x: number; y: number } {
  const t = getComputedStyle(el).transform;
  if (!t || t === "none" || typeof DOMMatrixReadOnly === "undefined") return { x: 0, y: 0 };
  const m = new DOMMatrixReadOnly(t);
  return { x: m.m41, y: m.m42 };
}

/** Measures after every layout whose `key` changed; glides within one workspace. */
export function useGlide(root: RefObject<HTMLElement | null>, workspaceId: string, key: string): void {
  const memory = useRef<{ ws: string; centres: Map<string, { x: number; y: number }> } | null>(null);
  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    const items = Array.from(el.querySelectorAll<HTMLElement>("[data-glide]"));
    const previous = memory.current;
    const animate = previous !== null && previous.ws === workspaceId && !reducedMotion() && typeof Element.prototype.animate === "function";
    const centres = new Map<string, { x: number; y: number }>();
    for (const item of items) {
      const id = item.dataset.glide!;
      const shift = animate ? runningShift(item) : { x: 0, y: 0 };
      if (animate) for (const running of item.getAnimations()) running.cancel();
      const now = centreOf(item);
      centres.set(id, now);
      if (!animate) continue;
      const before = previous.centres.get(id);
      if (!before) {
        item.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 140, easing: "ease-out" });
        continue;
      }
      const dx = before.x + shift.x - now.x;
      const dy = before.y + shift.y - now.y;
      if (Math.abs(dx) > 0.5 || Math.abs(dy) > 0.5) {
        item.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: "none" }], { duration: 200, easing: EASE });
      }
    }
    memory.current = { ws: workspaceId, centres };
  }, [root, workspaceId, key]);
}
