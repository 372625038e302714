import { useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "../../controls/cn";
import { useMenuLifecycle, type MenuLifecycleOptions } from "../../controls/useMenuLifecycle";

export interface Anchor {
  top: number;
  right: number;
}

/** Right-aligned under a toolbar button, `gap` px below it. */
export function anchorUnder(button: Element, gap: number): Anchor {
  const r = button.getBoundingClientRect();
  return { top: Math.round(r.bottom + gap), right: Math.max(8, Math.round(window.innerWidth - r.right)) };
}

interface Props extends MenuLifecycleOptions {
  onClose: () => void;
  label: string;
  role?: "dialog" | "menu";
  style: CSSProperties;
  className?: string;
  children: ReactNode;
  /** Further panels drawn beside the main one (a submenu). */
  beside?: ReactNode;
}

const FOCUSABLE = "button:not(:disabled), input:not(:disabled), [tabindex='0'], a[href]";

/**
 * Keyboard users land in the opened panel, unless its own content took the focus already or
 * the user is typing in a field elsewhere.
 */
function focusInto(panel: HTMLElement | null): void {
  const focused = document.activeElement as HTMLElement | null;
  if (!panel || panel.contains(focused)) return;
  if (focused && (focused.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(focused.tagName))) return;
  panel.querySelector<HTMLElement>(FOCUSABLE)?.focus();
}

/**
 * A toolbar popover: a full-window catcher (layer 9000) under the panel (9001),
 * both in the document body, so the native side cuts the panel out of the
 * content view. Presses outside every `[data-popover-panel]` close it.
 */
export function Popover({ onClose, label, role = "dialog", style, className, children, beside, ...options }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  useMenuLifecycle(ref, onClose, { insideSelector: "[data-popover-panel]", ...options });
  useEffect(() => focusInto(ref.current), []);
  return createPortal(
    <div className="no-drag fixed inset-0 z-[9000]" data-popover-catcher onContextMenu={(e) => e.preventDefault()}>
      <div
        ref={ref}
        role={role}
        aria-label={label}
        data-popover-panel
        className={cn("glass fixed z-[9001] rounded-xl text-fg shadow-[0_8px_32px_rgba(0,0,0,0.5)]", className)}
        style={style}
      >
        {children}
      </div>
      {beside}
    </div>,
    document.body,
  );
}

export function PanelRow({
  icon,
  label,
  hint,
  onClick,
  disabled,
  className,
  role = "menuitem",
  ...rest
}: {
  icon?: ReactNode;
  label: ReactNode;
  hint?: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  className?: string;
  role?: string;
  title?: string;
  "aria-checked"?: boolean;
  onMouseEnter?: () => void;
}) {
  return (
    <button
      type="button"
      role={role}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        "flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[12.5px] outline-none",
        "hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-40 disabled:hover:bg-transparent",
        className,
      )}
      {...rest}
    >
      {icon !== undefined ? <span className="flex w-4 shrink-0 justify-center text-fg-dim">{icon}</span> : null}
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {hint ? <span className="shrink-0 text-[11px] text-fg-mute">{hint}</span> : null}
    </button>
  );
}
