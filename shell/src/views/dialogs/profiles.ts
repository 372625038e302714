// Other browsers' profiles as the import shows them.
import { useCallback, useEffect, useState } from "react";
import { api } from "../../shellApi";
import { cropPicture } from "../../controls/pictures";
import { WORKSPACE_COLORS } from "../../store/shellStore";

import type { ImportableProfile } from "../../bridge/methodTypes";

export type { ImportableProfile };

export const BROWSER_COLORS: Readonly<Record<string, string>> = {
  chrome: "#4285f4",
  edge: "#0078d4",
  brave: "#fb542b",
  vivaldi: "#ef3939",
  opera: "#ff1b2d",
  operagx: "#fa1e4e",
  chromium: "#6e6e6e",
};

export const browserColor = (p: Pick<ImportableProfile, "browser">) => BROWSER_COLORS[p.browser] ?? WORKSPACE_COLORS[0];

export function profileTitle(p: ImportableProfile): string {
  if (p.accountName != null) return p.accountName;
  if (p.profileLabel != null) return p.profileLabel;
  return p.profileName === "Default" ? p.displayName : p.profileName;
}

export function profileSummary(p: ImportableProfile, locale?: string): string {
  const n = p.bookmarkCount;
  const count = n === 1 ? "1 bookmark" : n > 1 ? `${n.toLocaleString(locale)} bookmarks` : "No bookmarks";
  return p.hasHistory ? `${count} · history` : count;
}

export interface WorkspaceSeed {
  name: string;
  color: string;
  icon: string;
  avatar: string | null;
}

export async function profileWorkspaceSeed(p: ImportableProfile): Promise<WorkspaceSeed> {
  return {
    name: profileTitle(p),
    color: browserColor(p),
    icon: "briefcase",
    avatar: p.accountAvatar ? await cropPicture(p.accountAvatar) : null,
  };
}

/** The profiles found (null while looking) and a way to look again; a failed scan finds none. */
export function useScannedProfiles(): [ImportableProfile[] | null, () => void] {
  const [list, setList] = useState<ImportableProfile[] | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    let alive = true;
    setList(null);
    api()
      .scanProfiles()
      .then(
        (found) => alive && setList(Array.isArray(found) ? (found as ImportableProfile[]) : []),
        () => alive && setList([]),
      );
    return () => {
      alive = false;
    };
  }, [round]);
  return [list, useCallback(() => setRound((r) => r + 1), [])];
}
