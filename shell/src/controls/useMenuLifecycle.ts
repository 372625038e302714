import { useEffect, useRef, type RefObject } from "react";
import { setGlassOverlay } from "../layout/glass";
import { PAGE_EVENTS } from "../pageEvents";

export interface MenuLifecycleOptions {
  /** Switch the glass overlay on for the menu's life. */
  glass?: boolean;
  /** Focus the first menu item once shown. */
  focusFirst?: boolean;
  /** A right-button press outside does not close (the press that opened a context menu). */
  keepOnRightButton?: boolean;
  /** Listen for outside presses only from the next task on, so the opening press does not count. */
  deferOutside?: boolean;
  closeOnScroll?: boolean;
  closeOnBlur?: boolean;
  closeOnResize?: boolean;
  /** Escape handling of its own (a submenu first); answers true when it handled the key. */
  onEscape?: () => boolean;
  /** Elements whose presses are not "outside" (the button that toggles the menu by itself). */
  insideSelector?: string;
}

/**
 * The life of an open menu or popover: it closes on a press outside `ref`,
 * on Escape and, as asked, on scroll, window blur and resize; with `glass`
 * the content view is frozen while it is open. Owners may pass a new
 * `onClose` on every render; the listeners stay for the menu's life.
 */
export function useMenuLifecycle(
  ref: RefObject<HTMLElement | null>,
  onClose: () => void,
  options: MenuLifecycleOptions = {},
): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const optionsRef = useRef(options);
  optionsRef.current = options;

  useEffect(() => {
    const o = optionsRef.current;
    const close = () => closeRef.current();
    if (o.glass) void setGlassOverlay(true);
    if (o.focusFirst) ref.current?.querySelector<HTMLElement>("[role^=menuitem]")?.focus();
    const onDown = (e: MouseEvent) => {
      if (o.keepOnRightButton && e.button === 2) return;
      const target = e.target as Node;
      if (ref.current?.contains(target)) return;
      const sel = optionsRef.current.insideSelector;
      if (sel && target instanceof Element && target.closest(sel)) return;
      close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (optionsRef.current.onEscape?.()) return;
      close();
    };
    const listenOutside = () => {
      window.addEventListener("mousedown", onDown);
      if (o.closeOnScroll) window.addEventListener("scroll", close, true);
    };
    let timer: ReturnType<typeof setTimeout> | null = null;
    if (o.deferOutside) {
      timer = setTimeout(() => {
        timer = null;
        listenOutside();
      }, 0);
    } else {
      listenOutside();
    }
    window.addEventListener("keydown", onKey);
    window.addEventListener(PAGE_EVENTS.closeMenus, close);
    if (o.closeOnBlur) window.addEventListener("blur", close);
    if (o.closeOnResize) window.addEventListener("resize", close);
    return () => {
      if (timer) clearTimeout(timer);
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener(PAGE_EVENTS.closeMenus, close);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
      if (o.glass) void setGlassOverlay(false);
    };
  }, [ref]);
}
