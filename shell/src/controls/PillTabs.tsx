import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { cn } from "./cn";

export interface PillTab<T extends string> {
  id: T;
  label: string;
  icon: LucideIcon;
  extra?: ReactNode;
}

/** Two or more page tabs in one pill; the chosen one is raised. */
export function PillTabs<T extends string>({ tabs, value, onChange }: { tabs: readonly PillTab<T>[]; value: T; onChange: (id: T) => void }) {
  return (
    <div role="tablist" className="flex w-fit rounded-full bg-bg-raised/60 p-0.5 text-[12px]">
      {tabs.map(({ id, label, icon: Icon, extra }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={value === id}
          onClick={() => onChange(id)}
          className={cn("no-drag flex items-center gap-1 rounded-full px-3 py-1", value === id ? "bg-bg-panel text-fg shadow" : "text-fg-dim")}
        >
          <Icon size={12} />
          {label}
          {extra}
        </button>
      ))}
    </div>
  );
}
