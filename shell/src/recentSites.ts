import { api, errorText } from "./shellApi";
import type { RecentSite } from "./bridge/types";

/** Recent sites per workspace, kept for the life of the page. */
export const recentSitesCache = new Map<string, RecentSite[]>();

/** Loads the recent sites of every workspace not cached yet; failures are only logged. */
export function prefetchRecentSites(workspaceIds: string[]): void {
  for (const id of workspaceIds) {
    if (recentSitesCache.has(id)) continue;
    fetchRecentSites(id).catch((e: unknown) => console.debug("listRecentSites was refused:", errorText(e)));
  }
}

/** Loads one workspace's recent sites into the cache and answers them. */
export async function fetchRecentSites(workspaceId: string): Promise<RecentSite[]> {
  const list = await api().listRecentSites(workspaceId, 8);
  const sites = Array.isArray(list) ? list : [];
  recentSitesCache.set(workspaceId, sites);
  return sites;
}
