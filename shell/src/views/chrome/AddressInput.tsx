import { useEffect, useMemo, useRef, useState } from "react";
import { Bookmark, Clock, Info, Search, Star } from "lucide-react";
import { api, quietly } from "../../shellApi";
import { addressDisplayText } from "../../format";
import { isBlankUrl } from "../../internalPages";
import { activeTab, activeWorkspace, shellStore, useShell } from "../../store/shellStore";
import { cn } from "../../controls/cn";
import { completeAddress, nextHighlight, suggestionsFor, type Suggestion } from "./omnibox";
import { OmniboxContextMenu } from "./OmniboxContextMenu";
import { ShieldsPopup } from "./ShieldsPopup";

const KIND_ICON = {
  bookmark: <Bookmark size={14} className="text-accent" />,
  history: <Clock size={14} className="text-fg-mute" />,
  typed: <Search size={14} className="text-accent" />,
} as const;

function isWebPage(url: string | undefined): boolean {
  if (!url) return false;
  try {
    const p = new URL(url).protocol;
    return p === "http:" || p === "https:";
  } catch {
    return false;
  }
}

export function AddressInput() {
  const tab = useShell(activeTab);
  const bookmarks = useShell((s) => s.bookmarks);
  const history = useShell((s) => s.history);
  const shieldOpen = useShell((s) => s.showShieldPopup);
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [shieldAnchor, setShieldAnchor] = useState<{ left: number; top: number } | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Set by a press that focuses the field. The press places its own caret, so select-all waits
  // for its release, and is skipped when the press dragged out a selection.
  const focusingPress = useRef(false);
  // The site-information button stays until that release: taking it out from before the field
  // mid-press ends the engine's drag-select.
  const [pressing, setPressing] = useState(false);

  const display = addressDisplayText(tab?.url);
  useEffect(() => {
    if (!focused) setText(display);
  }, [display, tab?.id, focused]);

  const suggestions = useMemo<Suggestion[]>(
    () => (focused ? suggestionsFor(text, bookmarks, history) : []),
    [focused, text, bookmarks, history],
  );

  const go = (value: string) => {
    if (!value.trim()) return;
    quietly(api().navGo(value), "navGo");
    setHighlight(-1);
    input.current?.blur();
  };

  const web = isWebPage(tab?.url);
  const bookmark = () => {
    const ws = activeWorkspace(shellStore.getState());
    if (!tab || !ws || isBlankUrl(tab.url) || !web) return;
    quietly(api().addBookmark({ workspaceId: ws.id, title: tab.title || tab.url, url: tab.url }), "addBookmark");
  };

  return (
    <div className="no-drag relative flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-full bg-bg-sunken/70 px-2 focus-within:ring-2 focus-within:ring-accent/60">
      {web && (!focused || pressing) ? (
        <button
          type="button"
          title="View site information"
          aria-label="View site information"
          aria-pressed={shieldOpen}
          data-site-info
          onMouseDown={(e) => e.preventDefault()}
          onClick={(e) => {
            const r = e.currentTarget.getBoundingClientRect();
            setShieldAnchor({ left: Math.round(r.left - 4), top: Math.round(r.bottom + 6) });
            shellStore.getState().setShowShieldPopup(!shieldOpen);
          }}
          className={cn(
            "flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-fg-dim outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent",
            shieldOpen && "bg-bg-raised text-fg",
          )}
        >
          <Info size={14} />
        </button>
      ) : (
        <Search size={14} className="ml-1 shrink-0 text-fg-mute" aria-hidden="true" />
      )}
      <input
        id="omnibox"
        ref={input}
        type="text"
        aria-label="Address and search"
        aria-autocomplete="list"
        aria-expanded={suggestions.length > 0}
        aria-controls="omnibox-suggestions"
        aria-activedescendant={highlight >= 0 ? `omnibox-option-${highlight}` : undefined}
        role="combobox"
        spellCheck={false}
        autoComplete="off"
        placeholder="Search or enter address"
        disabled={!tab}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setHighlight(-1);
        }}
        onFocus={(e) => {
          setFocused(true);
          setHighlight(-1);
          if (!focusingPress.current) e.target.select();
        }}
        onMouseDown={(e) => {
          const el = e.currentTarget;
          if (e.button !== 0 || document.activeElement === el) return;
          focusingPress.current = true;
          setPressing(true);
          // On the window: a drag may end outside the field.
          window.addEventListener(
            "mouseup",
            (up) => {
              focusingPress.current = false;
              setPressing(false);
              // A drag on that press keeps the text the user picked.
              if (document.activeElement !== el || el.selectionStart !== el.selectionEnd) return;
              // Some engines place the caret again on release.
              up.preventDefault();
              el.select();
            },
            { once: true, capture: true },
          );
        }}
        onBlur={() => {
          setFocused(false);
          setHighlight(-1);
          setText(display);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY });
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            if (suggestions.length === 0) return;
            e.preventDefault();
            setHighlight(nextHighlight(highlight, suggestions.length, e.key === "ArrowDown"));
          } else if (e.key === "Enter") {
            e.preventDefault();
            if (e.ctrlKey || e.metaKey) {
              const done = completeAddress(text);
              setText(done);
              go(done);
            } else {
              go(suggestions[highlight]?.url ?? text);
            }
          } else if (e.key === "Escape") {
            input.current?.blur();
          }
        }}
        className="h-full min-w-0 flex-1 bg-transparent text-[13px] text-fg outline-none placeholder:text-fg-mute"
      />
      <button
        type="button"
        title="Bookmark"
        aria-label="Bookmark"
        disabled={!tab}
        onClick={bookmark}
        className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-fg-dim outline-none hover:bg-bg-raised hover:text-fg focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-30"
      >
        <Star size={14} />
      </button>
      {suggestions.length > 0 ? (
        <ul
          id="omnibox-suggestions"
          role="listbox"
          aria-label="Suggestions"
          data-native-hole
          data-window-interactive
          className="glass absolute top-[calc(100%+6px)] right-0 left-0 z-50 overflow-hidden rounded-xl p-1 shadow-panel"
        >
          {suggestions.map((s, i) => (
            <li
              key={s.id}
              id={`omnibox-option-${i}`}
              role="option"
              aria-selected={i === highlight}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => go(s.url)}
              className={cn(
                "flex h-10 cursor-default items-center gap-3 rounded-lg px-3",
                i === highlight ? "bg-bg-raised" : "hover:bg-bg-raised/60",
              )}
            >
              <span className="shrink-0">{KIND_ICON[s.kind]}</span>
              <span className="flex min-w-0 flex-col leading-tight">
                <span className="truncate text-[12.5px] text-fg">{s.title || s.url}</span>
                <span className="truncate text-[11px] text-fg-mute">{s.url}</span>
              </span>
            </li>
          ))}
        </ul>
      ) : null}
      {menu && input.current ? (
        <OmniboxContextMenu
          menu={menu}
          input={input.current}
          onClose={() => setMenu(null)}
          onGo={(value) => {
            setText(value);
            go(value);
          }}
        />
      ) : null}
      <ShieldsPopup open={shieldOpen} anchor={shieldAnchor} onClose={() => shellStore.getState().setShowShieldPopup(false)} />
    </div>
  );
}
