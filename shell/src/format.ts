import { isBlankUrl } from "./internalPages";
import appIcon from "./assets/app-icon.png";

const UNITS = ["B", "KB", "MB", "GB"] as const;
export const NOT_MEASURED = "—";

export function nameInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  return words
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? "")
    .join("")
    .toUpperCase();
}

export function formatBytes(count: number | null | undefined): string {
  if (!count) return "0 B";
  let value = count;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = value < 10 && unit > 0 ? value.toFixed(1) : Math.round(value).toString();
  return `${text} ${UNITS[unit]}`;
}

export function formatSpeed(bytesPerSecond: number | null | undefined): string {
  if (bytesPerSecond == null || !(bytesPerSecond > 0)) return NOT_MEASURED;
  return `${formatBytes(bytesPerSecond)}/s`;
}

export function formatTimeLeft(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds) || seconds <= 0) return NOT_MEASURED;
  const s = Math.floor(seconds);
  if (seconds < 60) return `${s}s left`;
  if (seconds < 3600) {
    const m = Math.floor(seconds / 60);
    const r = s % 60;
    return r > 0 ? `${m}m ${r}s left` : `${m}m left`;
  }
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  return m > 0 ? `${h}h ${m}m left` : `${h}h left`;
}

export function formatTimeAgo(time: number, now: number = Date.now()): string {
  const d = now - time;
  if (d < 60_000) return "just now";
  if (d < 3_600_000) return `${Math.floor(d / 60_000)}m ago`;
  if (d < 86_400_000) return `${Math.floor(d / 3_600_000)}h ago`;
  if (d < 604_800_000) return `${Math.floor(d / 86_400_000)}d ago`;
  return new Date(time).toLocaleDateString();
}

export function tabDisplayTitle(title: string | null | undefined, url: string | null | undefined): string {
  if (isBlankUrl(url)) return "New tab";
  const trimmed = (title ?? "").trim();
  if (trimmed && !isBlankUrl(trimmed)) return trimmed;
  try {
    const host = new URL(url as string).hostname.replace(/^www\./, "");
    return host || (url as string);
  } catch {
    return url as string;
  }
}

export function addressDisplayText(url: string | null | undefined): string {
  return isBlankUrl(url) ? "" : (url as string);
}

/** Both themes use the same picture. */
export function appIconFor(_theme: string): string {
  return appIcon;
}
