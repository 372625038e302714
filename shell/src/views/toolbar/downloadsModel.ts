import type { DownloadItem } from "../../bridge/types";
import { formatBytes, formatSpeed, formatTimeLeft } from "../../format";

export const RECENT_MS = 3_600_000;
export const MAX_ROWS = 8;

export const isRecent = (d: DownloadItem, now: number) => now - (d.endedAt ?? d.startedAt) < RECENT_MS;

export const buttonWanted = (list: readonly DownloadItem[], now: number) =>
  list.some((d) => d.state === "progressing" || d.state === "paused" || isRecent(d, now));

export const newestDownloads = (list: readonly DownloadItem[]) =>
  [...list].sort((a, b) => b.startedAt - a.startedAt).slice(0, MAX_ROWS);

/** True when the list brings a running download whose id the previous list did not hold. */
export function startsNewDownload(previous: ReadonlySet<string> | null, list: readonly DownloadItem[]): boolean {
  return previous !== null && list.some((d) => !previous.has(d.id) && d.state === "progressing");
}

export function downloadStatus(d: DownloadItem): string {
  const total = d.totalBytes > 0 ? formatBytes(d.totalBytes) : formatBytes(d.receivedBytes);
  switch (d.state) {
    case "completed":
      return `${total} • Done`;
    case "cancelled":
      return "Cancelled";
    case "interrupted":
      return "Failed";
    case "paused":
      return `Paused • ${formatBytes(d.receivedBytes)}${d.totalBytes > 0 ? ` of ${formatBytes(d.totalBytes)}` : ""}`;
    default:
      if (!d.receivedBytes && !d.bytesPerSecond) return "Starting…";
      return `${formatBytes(d.receivedBytes)}${d.totalBytes > 0 ? ` of ${formatBytes(d.totalBytes)}` : ""} • ${formatSpeed(d.bytesPerSecond)} • ${formatTimeLeft(d.etaSeconds)}`;
  }
}

export const progressPercent = (d: DownloadItem) => (d.totalBytes > 0 ? Math.min(100, (d.receivedBytes / d.totalBytes) * 100) : 0);
