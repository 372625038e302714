import { useDeferredValue, useState, type KeyboardEvent as ReactKeyEvent } from "react";
import { Input } from "../../controls/controls";
import { cn } from "../../controls/cn";

// A text field with its suggestions drawn in the page. The native suggestion popup of the desktop
// engine lagged over a long list and could take typed keys away from the field, so the focus
// never leaves the input here: arrows move a highlighted row, Enter takes it.
export function SuggestField({
  listId,
  label,
  value,
  placeholder,
  title,
  suggest,
  onChange,
}: {
  listId: string;
  label: string;
  value: string;
  placeholder: string;
  title: string;
  suggest: (typed: string) => readonly string[];
  onChange: (value: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  // The field shows each key at once; the list follows when the page has time.
  const typed = useDeferredValue(value);
  const rows = open ? suggest(typed) : [];
  const shown = open && rows.length > 0;
  const pick = (row: string) => {
    onChange(row);
    setOpen(false);
    setActive(-1);
  };
  const onKey = (e: ReactKeyEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (!open) {
        setOpen(true);
        setActive(-1);
        return;
      }
      const step = e.key === "ArrowDown" ? 1 : -1;
      setActive((at) => Math.min(rows.length - 1, Math.max(0, at + step)));
    } else if (e.key === "Enter" && shown && rows[active] !== undefined) {
      e.preventDefault();
      pick(rows[active]!);
    } else if (e.key === "Escape" && shown) {
      // Closes the list, not the form.
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      setOpen(false);
    }
  };
  return (
    <div className="relative w-full">
      <Input
        role="combobox"
        aria-label={label}
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls={listId}
        aria-activedescendant={shown && active >= 0 ? `${listId}-${active}` : undefined}
        autoComplete="off"
        value={value}
        placeholder={placeholder}
        title={title}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
          setActive(-1);
        }}
        onClick={() => setOpen(true)}
        onBlur={() => setOpen(false)}
        onKeyDown={onKey}
      />
      {shown ? (
        <div id={listId} role="listbox" aria-label="Suggestions" className="absolute inset-x-0 top-full z-10 mt-1 max-h-[180px] overflow-y-auto rounded-md bg-bg-panel p-1 shadow-panel">
          {rows.map((row, i) => (
            <div
              key={row}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === active}
              // Keeps the focus in the field while the row is taken.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(row)}
              ref={i === active ? (el) => el?.scrollIntoView?.({ block: "nearest" }) : undefined}
              className={cn("cursor-pointer truncate rounded px-2 py-1 text-[12px] hover:bg-bg-raised", i === active && "bg-bg-raised")}
            >
              {row}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
