import { api } from "../shellApi";

const THRESHOLD = 5;
const INTERACTIVE = "button, input, textarea, select, a, [data-window-interactive]";

let dragging = false;

export function isWindowDragRunning(): boolean {
  return dragging;
}

/**
 * Mouse-down handler of the drag areas (capture phase). The native move starts
 * after 5 px, while the button is still down, so that it follows the mouse.
 */
export function beginWindowDrag(e: MouseEvent | { button: number; target: EventTarget | null; clientX: number; clientY: number }): void {
  if (e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest(INTERACTIVE)) return;
  const startX = e.clientX;
  const startY = e.clientY;
  let ran = false;
  const onMove = (m: MouseEvent) => {
    if (ran || Math.abs(m.clientX - startX) + Math.abs(m.clientY - startY) < THRESHOLD) return;
    ran = true;
    if (!dragging) {
      dragging = true;
      api().startWindowDrag();
    }
  };
  const onUp = () => {
    window.removeEventListener("mousemove", onMove, true);
    window.removeEventListener("mouseup", onUp, true);
    if (ran) {
      dragging = false;
      api().stopWindowDrag();
    }
  };
  window.addEventListener("mousemove", onMove, true);
  window.addEventListener("mouseup", onUp, true);
}

/**
 * Whether a React event happened on the DOM inside the element carrying the handler: popovers
 * portalled out of a drag row still bubble their events through it.
 */
export function onOwnSurface(e: { currentTarget: EventTarget; target: EventTarget }): boolean {
  return e.target instanceof Node && e.currentTarget instanceof Node && e.currentTarget.contains(e.target);
}

/** The capture mouse-down handler of a drag row. */
export function dragRowMouseDown(e: { currentTarget: EventTarget; target: EventTarget; nativeEvent: MouseEvent }): void {
  if (onOwnSurface(e)) beginWindowDrag(e.nativeEvent);
}

/** Any mouse-up ends a running drag; returns the undo. */
export function watchWindowDragEnd(): () => void {
  const clear = () => {
    dragging = false;
  };
  window.addEventListener("mouseup", clear);
  return () => window.removeEventListener("mouseup", clear);
}
