// What the downloads page derives from a download and how it groups them.
import type { DownloadItem } from "../../bridge/types";

export const isActive = (d: DownloadItem) => d.state === "progressing" || d.state === "paused";

export interface DownloadView {
  active: boolean;
  deleted: boolean;
  openable: boolean;
  finishedBadly: boolean;
  percent: number;
  status: string | null;
}

export function downloadView(d: DownloadItem, deleted: ReadonlySet<string>): DownloadView {
  const gone = deleted.has(d.id);
  return {
    active: isActive(d),
    deleted: gone,
    openable: d.state === "completed" && !gone,
    finishedBadly: gone || d.state === "cancelled" || d.state === "interrupted",
    percent: d.totalBytes > 0 ? Math.min(100, (d.receivedBytes / d.totalBytes) * 100) : 0,
    status: gone ? "Deleted" : d.state === "cancelled" ? "Cancelled" : d.state === "interrupted" ? "Failed" : null,
  };
}

const midnight = (t: number) => {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
};

export function downloadDayLabel(time: number, now: number = Date.now()): string {
  const days = Math.round((midnight(now) - midnight(time)) / 86_400_000);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return new Date(time).toLocaleDateString(undefined, { month: "long", day: "numeric", year: "numeric" });
}

export interface DayGroup {
  label: string;
  items: DownloadItem[];
}

/** Matching downloads, newest first, cut into runs of the same day. */
export function groupDownloads(list: readonly DownloadItem[], search: string, now: number = Date.now()): DayGroup[] {
  const q = search.trim().toLowerCase();
  const kept = list
    .filter((d) => q === "" || d.filename.toLowerCase().includes(q) || d.url.toLowerCase().includes(q))
    .sort((a, b) => b.startedAt - a.startedAt);
  const groups: DayGroup[] = [];
  for (const d of kept) {
    const label = downloadDayLabel(d.startedAt, now);
    const last = groups.at(-1);
    if (last && last.label === label) last.items.push(d);
    else groups.push({ label, items: [d] });
  }
  return groups;
}

/** The completed downloads with a file to look for; the key changes only when their ids do. */
export function completedWithPaths(list: readonly DownloadItem[]): { key: string; items: DownloadItem[] } {
  const completed = list.filter((d) => d.state === "completed");
  return { key: completed.map((d) => d.id).join("\n"), items: completed.filter((d) => !!d.savePath) };
}

/** The host of a download's address, or the whole address when it has none. */
export function downloadHost(url: string): string {
  try {
    return new URL(url).hostname || url;
  } catch {
    return url;
  }
}
