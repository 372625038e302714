import type { ReactNode } from "react";

/**
 * One round button a colour, each named by its colour and pressed while it is the chosen one.
 * `swatchClass` styles each button; `mark` is drawn inside the chosen one.
 */
export function ColorSwatches({
  colors,
  value,
  onChange,
  className,
  swatchClass,
  mark,
}: {
  colors: readonly string[];
  value: string;
  onChange: (color: string) => void;
  className: string;
  swatchClass: (color: string, chosen: boolean) => string;
  mark?: ReactNode;
}) {
  return (
    <div className={className}>
      {colors.map((c) => (
        <button
          key={c}
          type="button"
          title={c}
          aria-label={c}
          aria-pressed={c === value}
          onClick={() => onChange(c)}
          className={swatchClass(c, c === value)}
          style={{ background: c }}
        >
          {c === value ? mark : null}
        </button>
      ))}
    </div>
  );
}
