import { api, errorText } from "./shellApi";
import type { RecentSite } from "./bridge/types";

/** Recent sites per workspace, kept for the life of the page. */
export const recentSitesCache = new Map<string, RecentSite[]>();

/** Loads the recent sites of every workspace not cached yet; failures are only logged. */
export function prefetchRecentSites(workspaceIds: string[]): void {
  for (const id of workspaceIds) {
    if (recentSitesCache.has(id)) continue;
    api()
      .listRecentSites(id, 8)
      .then((list) => recentSitesCache.set(id, Array.isArray(list) ? list : []))
      .catch((e: unknown) => console.debug("listRecentSites was refused:", errorText(e)));
  }
}
