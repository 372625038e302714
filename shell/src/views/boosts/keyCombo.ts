// Key texts of boost shortcuts and the combinations the browser keeps for itself.

export type BoostAction = "click" | "focus" | "open" | "top" | "bottom" | "js";

export interface BoostShortcut {
  keys: string;
  action: BoostAction;
  value: string;
}

export interface Boost {
  id?: string;
  origin?: string;
  label?: string;
  css?: string;
  js?: string;
  shortcuts?: BoostShortcut[];
  enabled?: boolean;
  createdAt?: number;
}

export const BOOST_ACTIONS: { id: BoostAction; label: string; hint?: string }[] = [
  { id: "click", label: "Click a button or link", hint: "Its text, e.g. Compose (or a CSS selector)" },
  { id: "focus", label: "Go to a text field", hint: "Its hint or label, e.g. Search (or a CSS selector)" },
  { id: "open", label: "Open a page", hint: "/inbox or https://example.com/inbox" },
  { id: "top", label: "Scroll to the top" },
  { id: "bottom", label: "Scroll to the bottom" },
  { id: "js", label: "Run JavaScript", hint: "document.title" },
];

export function actionNeedsValue(action: BoostAction): boolean {
  return BOOST_ACTIONS.find((a) => a.id === action)?.hint !== undefined;
}

export function shortcutIsValid(s: BoostShortcut): boolean {
  if (!s.keys) return false;
  return !actionNeedsValue(s.action) || s.value.trim() !== "";
}

const IGNORED_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "CapsLock", "Dead", "Process", "Unidentified"]);

type KeyEventLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey">;

export function keyComboText(e: KeyEventLike): string | undefined {
  if (IGNORED_KEYS.has(e.key)) return undefined;
  let key = e.key;
  if (key === " ") key = "Space";
  else if ([...key].length === 1) key = key.toUpperCase();
  return (e.ctrlKey ? "Ctrl+" : "") + (e.altKey ? "Alt+" : "") + (e.shiftKey ? "Shift+" : "") + key;
}

const ARROWS = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];
const alone = (keys: string[]) => keys.flatMap((k) => [k, `Shift+${k}`]);

const RESERVED = new Set<string>([
  ...[..."TWNLKEDHJFGRPSU0123456789,", "Tab", "PageUp", "PageDown", "F4", "F5"].map((k) => `Ctrl+${k}`),
  ...[..."TWNDBOAGRMQI", "Tab", "Delete", "PageUp", "PageDown"].map((k) => `Ctrl+Shift+${k}`),
  ...[..."DFEMXQ", "ArrowLeft", "ArrowRight", "Home", "F4", "Space"].map((k) => `Alt+${k}`),
  ...alone(["F3", "F5", "F6", "F11", "F12"]),
  "F1",
  "F7",
  ...[..."ACVXZY+=-", "Backspace", "Delete", "Enter", "Home", "End", ...ARROWS].map((k) => `Ctrl+${k}`),
  ...alone(["Escape", "Enter", "Tab", "Space", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown", ...ARROWS]),
]);

export function isReservedCombo(keys: string): boolean {
  return RESERVED.has(keys);
}
