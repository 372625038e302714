import type { ButtonHTMLAttributes, InputHTMLAttributes, ReactNode, SelectHTMLAttributes } from "react";
import { forwardRef } from "react";
import { cn } from "./cn";

type ButtonVariant = "primary" | "ghost" | "subtle" | "danger";

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-accent text-accent-fg hover:brightness-110 active:brightness-90",
  ghost: "bg-transparent hover:bg-bg-raised",
  subtle: "bg-bg-raised border border-border/10 hover:brightness-110",
  danger: "bg-danger text-white hover:brightness-110",
};

const SIZES = {
  sm: "h-7 px-3 text-[12px]",
  md: "h-8 px-3.5 text-[12.5px]",
} as const;

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: keyof typeof SIZES;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "subtle", size = "md", className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cn(
        "no-drag inline-flex items-center justify-center gap-1.5 rounded-full font-medium transition",
        "outline-none focus-visible:ring-2 focus-visible:ring-accent",
        "disabled:cursor-not-allowed disabled:opacity-40",
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...rest}
    />
  );
});

export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tooltip?: string;
  size?: "sm" | "md";
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { tooltip, size = "md", className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      title={tooltip}
      aria-label={rest["aria-label"] ?? tooltip}
      className={cn(
        "no-drag inline-flex shrink-0 items-center justify-center rounded-full text-fg-dim transition",
        "outline-none focus-visible:ring-2 focus-visible:ring-accent",
        "hover:bg-bg-raised hover:text-fg disabled:opacity-30 disabled:hover:bg-transparent",
        size === "sm" ? "h-6 w-6" : "h-7 w-7",
        className,
      )}
      {...rest}
    />
  );
});

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, spellCheck = false, ...rest },
  ref,
) {
  return (
    <input
      ref={ref}
      spellCheck={spellCheck}
      className={cn(
        "no-drag h-8 w-full rounded-md border border-border/10 bg-bg-sunken/70 px-3.5 text-[12.5px] outline-none",
        "placeholder:text-fg-mute focus:border-accent",
        className,
      )}
      {...rest}
    />
  );
});

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(function Select(
  { className, ...rest },
  ref,
) {
  return (
    <select
      ref={ref}
      className={cn(
        "no-drag h-8 rounded-md border border-border/10 bg-bg-sunken px-3 text-[12px] outline-none focus:ring-2 focus:ring-accent",
        className,
      )}
      {...rest}
    />
  );
});

export function ToggleSwitch({ on, onChange, label }: { on: boolean; onChange: (on: boolean) => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={() => onChange(!on)}
      className={cn("no-drag relative h-5 w-[46px] shrink-0 rounded-full transition", on ? "bg-accent" : "bg-border/20")}
    >
      <span
        className={cn(
          "absolute top-[2px] left-[2px] h-4 w-[27px] rounded-full bg-white transition",
          on && "translate-x-[15px]",
        )}
      />
    </button>
  );
}

export function SectionHeader({ title, action }: { title: string; action?: ReactNode }) {
  return (
    <div className="flex items-center justify-between">
      <span className="text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">{title}</span>
      {action}
    </div>
  );
}

export function EmptyState({ icon, title, hint }: { icon: ReactNode; title: string; hint?: string }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 text-center">
      <div className="text-fg-mute">{icon}</div>
      <div className="text-[13px]">{title}</div>
      {hint ? <div className="text-[11.5px] text-fg-mute">{hint}</div> : null}
    </div>
  );
}
