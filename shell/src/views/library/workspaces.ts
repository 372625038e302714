// The texts of a workspace row.
import type { Workspace } from "../../bridge/types";

interface ProxyStatus {
  connectionIp?: string | null;
  timezoneDetected?: string | null;
  overrideApplied?: boolean;
  healthErrors?: number;
  lastError?: string | null;
}

export function proxyStatusOf(ws: Workspace): ProxyStatus {
  return ws.proxyStatus && typeof ws.proxyStatus === "object" ? (ws.proxyStatus as ProxyStatus) : {};
}

export function connectionAddress(ws: Workspace): string {
  return proxyStatusOf(ws).connectionIp || "Detecting…";
}

export function effectiveTimezone(ws: Workspace): string {
  return proxyStatusOf(ws).timezoneDetected || ws.proxy?.timezoneManual || ws.proxy?.timezone || "detecting…";
}

export function routeLabel(ws: Workspace): string {
  if (ws.useTor === true) return "TOR";
  return ws.proxy ? ws.proxy.protocol.toUpperCase() : "DIRECT";
}

export function tabsLine(ws: Workspace): string {
  const n = ws.tabs.length;
  const pinned = ws.pinnedAppUrls?.length ?? 0;
  return `${n} ${n === 1 ? "tab" : "tabs"}${pinned > 0 ? ` · ${pinned} pinned` : ""}`;
}

/** The pinned list with `url` appended, or null when nothing should change. */
export function pinnedWith(ws: Workspace, url: string | null | undefined): string[] | null {
  if (!url || !url.startsWith("http") || ws.pinnedAppUrls.includes(url)) return null;
  return [...ws.pinnedAppUrls, url];
}
